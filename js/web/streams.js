// The WHATWG Streams globals, from web-streams-polyfill (a complete implementation of the
// standard, run against its test suite). TextEncoderStream and TextDecoderStream are installed by
// encoding.js.
//
// The polyfill is a large part of the host's library, so it loads when a script first reads one
// of these globals or the host first makes a stream (Blob#stream, a fetch body), not at every
// start.
import { lazyGlobal } from './lazy-global.js';

const names = [
  'ReadableStream', 'ReadableStreamDefaultReader', 'ReadableStreamBYOBReader', 'ReadableStreamDefaultController',
  'ReadableByteStreamController', 'ReadableStreamBYOBRequest', 'WritableStream', 'WritableStreamDefaultWriter',
  'WritableStreamDefaultController', 'TransformStream', 'TransformStreamDefaultController',
  'ByteLengthQueuingStrategy', 'CountQueuingStrategy',
];

let loaded = null;

// The polyfill's classes, loading it on the first call.
export function streams() {
  if (!loaded) loaded = require('web-streams-polyfill');
  return loaded;
}

// Whether `value` is one of the polyfill's ReadableStreams; before it has loaded, nothing can be.
export function isReadableStream(value) {
  return loaded !== null && value instanceof loaded.ReadableStream;
}

for (const name of names) lazyGlobal(name, () => streams()[name]);
