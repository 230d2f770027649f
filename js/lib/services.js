// Desktop services beside the components: message box, clipboard, opening URLs, the window's size
// and the desktop's light or dark appearance. They wrap the native module RNShell.
import React from 'react';
import { addWindowListener } from './renderer/events.js';

function shell() {
  const modules = globalThis.NativeModules;
  return modules && modules.RNShell;
}

function call(method, args, fallback) {
  const module = shell();
  if (!module || typeof module[method] !== 'function') {
    console.warn('RNShell.' + method + ' is not available here');
    return Promise.resolve(fallback);
  }
  return Promise.resolve(module[method](...args));
}

// A native message box. Buttons: [{ text, onPress, style }] (style "default", "cancel" or
// "destructive"; default one "OK"); resolves with the index of the pressed button after calling
// its onPress. Escape answers the "cancel" button, or -1 when there is none.
//   Alert.alert('Delete the note?', 'This cannot be undone.', [
//     { text: 'Cancel' }, { text: 'Delete', onPress: remove },
//   ]);
export const Alert = {
  alert(title, message, buttons) {
    const list = buttons && buttons.length ? buttons : [{ text: 'OK' }];
    const described = list.map((button) => ({
      text: String(button.text === undefined ? 'OK' : button.text),
      style: button.style === 'cancel' || button.style === 'destructive' ? button.style : 'default',
    }));
    return call('alert', [String(title === undefined ? '' : title), message === undefined ? '' : String(message), described], 0)
      .then((index) => {
      const button = list[index];
      if (button && typeof button.onPress === 'function') button.onPress();
      return index;
    });
  },
};

// The desktop's clipboard, as text.
//   await Clipboard.setString('copied');  const text = await Clipboard.getString();
export const Clipboard = {
  getString: () => call('getClipboard', [], ''),
  setString: (text) => call('setClipboard', [String(text)], undefined),
};

const openable = /^(https?|mailto|file):/i;

// Opens a URL with the desktop's opener (http:, https:, mailto: and file: only).
//   Linking.openURL('https://example.com');
export const Linking = {
  canOpenURL: (url) => Promise.resolve(openable.test(String(url))),
  openURL(url) {
    if (!openable.test(String(url))) return Promise.reject(new Error('Cannot open "' + url + '": only http, https, mailto and file URLs open'));
    return call('openURL', [String(url)], undefined);
  },
};

// A value the native side reports, with listeners.
function store(initial) {
  let value = initial;
  const listeners = new Set();
  return {
    get: () => value,
    set(next) {
      value = next;
      listeners.forEach((listener) => listener(value));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const windowSize = store({ width: 1024, height: 768, scale: 1, fontScale: 1 });
function setWindowSize(size) {
  if (!size || typeof size.width !== 'number' || typeof size.height !== 'number') return;
  const current = windowSize.get();
  if (current.width === size.width && current.height === size.height) return;
  windowSize.set({ width: size.width, height: size.height, scale: 1, fontScale: 1 });
}
addWindowListener('windowSize', setWindowSize);

const colorScheme = store('light');
function setColorScheme(scheme) {
  if ((scheme === 'light' || scheme === 'dark') && scheme !== colorScheme.get()) colorScheme.set(scheme);
}
addWindowListener('appearance', (payload) => setColorScheme(payload.colorScheme));

// Asks the native side once, for scripts that read the values before the first event arrives.
let asked = false;
export function askDesktop() {
  if (asked || !shell()) return;
  asked = true;
  call('getWindowSize', [], null).then(setWindowSize, () => {});
  call('getAppearance', [], null).then(setColorScheme, () => {});
}

// The size of the window's content area in logical pixels, with change events.
//   const { width, height } = Dimensions.get('window');
//   const subscription = Dimensions.addEventListener('change', ({ window }) => …);  subscription.remove();
export const Dimensions = {
  get: () => windowSize.get(),
  addEventListener(type, handler) {
    const remove = windowSize.subscribe((value) => handler({ window: value, screen: value }));
    return { remove };
  },
};

// The window's size, re-rendering the component when it changes.
//   const { width } = useWindowDimensions();  const columns = width > 800 ? 3 : 1;
export function useWindowDimensions() {
  return React.useSyncExternalStore(windowSize.subscribe, windowSize.get);
}

// The desktop's appearance, "light" or "dark", with change events.
//   Appearance.getColorScheme();  Appearance.addChangeListener(({ colorScheme }) => …).remove();
export const Appearance = {
  getColorScheme: () => colorScheme.get(),
  addChangeListener(handler) {
    const remove = colorScheme.subscribe((value) => handler({ colorScheme: value }));
    return { remove };
  },
};

// The desktop's appearance as a hook.
//   const dark = useColorScheme() === 'dark';
export function useColorScheme() {
  return React.useSyncExternalStore(colorScheme.subscribe, colorScheme.get);
}

// Which platform runs the script; `select` picks the value for it.
//   const font = Platform.select({ linux: 'DejaVu Sans', default: 'sans-serif' });
export const Platform = {
  OS: 'linux',
  select: (choices) => ('linux' in choices ? choices.linux : choices.default),
};
