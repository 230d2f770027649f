// The globals the script host gives every bundle beyond the web platform's. The web globals it
// provides (console, timers, URL, TextEncoder, Blob, streams, AbortController, fetch, …) take
// their types from TypeScript's "DOM" library, which also declares browser objects the host does
// not have (document, window, localStorage): the README's table lists what is there.
import type { NativeModulesMap } from './modules';
import type { ComponentType } from 'react';

declare global {
  /** The native modules, each under its name. */
  var NativeModules: NativeModulesMap;

  /** Registers the root component; the host runs the one named "Fernwick". */
  var AppRegistry: {
    registerComponent(name: string, provider: () => ComponentType<any>): string;
    runApplication(name: string, parameters: { initialProps: object }): void;
  };
}

export {};
