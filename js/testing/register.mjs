// Preloaded before an app's tests (`node --import fernwick/testing/register --test …`, which is
// what `fernwick test` runs): the module hooks that read the app as the build does (hooks.mjs),
// and the native side in memory, in place before any module of the app or of the library runs.
import { register } from 'node:module';
import './environment.mjs';

register('./hooks.mjs', import.meta.url);
