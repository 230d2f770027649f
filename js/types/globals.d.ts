// The globals the script host gives every bundle beyond the web platform's. The web globals it
// provides (console, timers, URL, TextEncoder, Blob, streams, AbortController, fetch, …) take
// their types from TypeScript's "DOM" library, which also declares browser objects the host does
// not have (document, window, localStorage): the README's table lists what is there.
import type { ModuleMap } from './modules';
import type { ComponentType } from 'react';

declare global {
  /** The native modules, each under its name. */
  var modules: ModuleMap;

  /** Registers the root component; the host runs the one named "Fernwick". */
  var roots: {
    mount(name: string, component: ComponentType<any>): string;
    names(): string[];
    run(name: string, parameters?: { initialProps?: object }): void;
    unmount(): void;
  };
}

export {};
