// Types of the `fernwick` import: the components, styles, hooks and services of the library
// (declared beside it, js/lib/index.d.ts), the native modules and the root registration. The
// host's globals come with it (globals.d.ts), and what imported files give (assets.d.ts).
/// <reference path="./globals.d.ts" />
/// <reference path="./assets.d.ts" />
export * from './modules';
export * from '../lib/index';
