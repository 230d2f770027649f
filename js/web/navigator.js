// navigator: who the host is, the language of the user's environment, and whether the machine
// has a network interface up.
import { native, hasNative } from './native.js';

const info = hasNative('navigatorInfo') ? native.navigatorInfo() : { userAgent: 'Fernwick (Linux)', language: 'en-US', onLine: true };

class Navigator {
  get userAgent() { return info.userAgent; }
  get appName() { return 'Fernwick'; }
  get appVersion() { return info.userAgent.replace(/^[^/]*\//, ''); }
  get product() { return 'Fernwick'; }
  get platform() { return 'Linux'; }
  get language() { return info.language; }
  get languages() { return Object.freeze([info.language]); }
  // Asked again on every read: an interface may come up or go down while the app runs.
  get onLine() { return hasNative('navigatorInfo') ? native.navigatorInfo().onLine : true; }
  get [Symbol.toStringTag]() { return 'Navigator'; }
}

globalThis.navigator = new Navigator();
