// The globals the script host gives every bundle, beside what the language itself has.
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

  /** Writes to the log (standard error and the journal). */
  var console: {
    log(...values: unknown[]): void;
    info(...values: unknown[]): void;
    warn(...values: unknown[]): void;
    error(...values: unknown[]): void;
    debug(...values: unknown[]): void;
    trace(...values: unknown[]): void;
  };

  function setTimeout<A extends unknown[]>(callback: (...args: A) => void, delay?: number, ...args: A): number;
  function setInterval<A extends unknown[]>(callback: (...args: A) => void, delay?: number, ...args: A): number;
  function clearTimeout(id: number | undefined): void;
  function clearInterval(id: number | undefined): void;
  function queueMicrotask(callback: () => void): void;
  /** Writes an error to the log as uncaught, with its stack mapped to the app's sources. */
  function reportError(error: unknown): void;
}

export {};
