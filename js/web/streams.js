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

// The polyfill keeps Promise, its `then`, `resolve` and `reject` as it finds them when it loads,
// so that a script that patches them later cannot reach into a stream's workings (the standard's
// streams use the engine's own promise steps). It loads on first use, by when a script may
// have patched them: the ones the library started with are put back while it loads.
const PristinePromise = Promise;
const pristine = { then: Promise.prototype.then, resolve: Promise.resolve, reject: Promise.reject };

// Sets what differs only: a script may have frozen what it did not change.
function putBack(target, key, value) {
  if (target[key] !== value) target[key] = value;
}

function withPristinePromise(load) {
  const seen = { Promise: globalThis.Promise, then: PristinePromise.prototype.then, resolve: PristinePromise.resolve, reject: PristinePromise.reject };
  putBack(globalThis, 'Promise', PristinePromise);
  putBack(PristinePromise.prototype, 'then', pristine.then);
  putBack(PristinePromise, 'resolve', pristine.resolve);
  putBack(PristinePromise, 'reject', pristine.reject);
  try {
    return load();
  } finally {
    putBack(globalThis, 'Promise', seen.Promise);
    putBack(PristinePromise.prototype, 'then', seen.then);
    putBack(PristinePromise, 'resolve', seen.resolve);
    putBack(PristinePromise, 'reject', seen.reject);
  }
}

const AsyncIteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf(async function* () {}).prototype);

// Where the polyfill departs from the standard, once it has loaded:
// - its async iterators' prototype does not inherit from %AsyncIteratorPrototype%;
// - ReadableStream.from refuses strings, which are iterable (of their code points).
function amend(classes) {
  const { ReadableStream } = classes;
  const iteratorPrototype = Object.getPrototypeOf(new ReadableStream().values());
  delete iteratorPrototype[Symbol.asyncIterator];
  Object.setPrototypeOf(iteratorPrototype, AsyncIteratorPrototype);

  const from = ReadableStream.from;
  Object.defineProperty(ReadableStream, 'from', {
    value: {
      from(asyncIterable) {
        if (typeof asyncIterable !== 'string') return from.call(this, asyncIterable);
        const iterator = asyncIterable[Symbol.iterator]();
        return from.call(this, { [Symbol.iterator]: () => iterator });
      },
    }.from,
    writable: true,
    enumerable: true,
    configurable: true,
  });
  return classes;
}

let loaded = null;

// The polyfill's classes, loading it on the first call.
export function streams() {
  if (!loaded) loaded = amend(withPristinePromise(() => require('web-streams-polyfill')));
  return loaded;
}

// Whether `value` is one of the polyfill's ReadableStreams; before it has loaded, nothing can be.
export function isReadableStream(value) {
  return loaded !== null && value instanceof loaded.ReadableStream;
}

// Whether a stream has been read from, cancelled or piped (the standard's [[disturbed]] slot,
// which the polyfill keeps as a field of the stream and sets at the same steps).
export function isDisturbed(stream) {
  return stream._disturbed === true;
}

// A byte stream (one that a BYOB reader can read too) whose chunks come from `next()`, a promise
// of {value: Uint8Array, done}; `cancel(reason)` hears when the reader gives up. A byte stream
// takes the buffer of each chunk it is given: chunks that are the stream's to take (`owned`) go in
// as they are, others as copies.
export function byteStream(next, cancel, owned) {
  const { ReadableStream } = streams();
  return new ReadableStream(
    {
      type: 'bytes',
      async pull(controller) {
        for (;;) {
          const { value, done } = await next();
          if (done) {
            controller.close();
            // A BYOB read waiting on the stream ends (with an empty view) only when answered.
            if (controller.byobRequest) controller.byobRequest.respond(0);
            return;
          }
          if (value.byteLength === 0) continue;
          controller.enqueue(owned ? value : value.slice());
          return;
        }
      },
      cancel,
    },
    { highWaterMark: 0 },
  );
}

for (const name of names) lazyGlobal(name, () => streams()[name]);
