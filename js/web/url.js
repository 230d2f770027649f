// URL and URLSearchParams (WHATWG URL), from whatwg-url: the standard's reference
// implementation, with IDNA (UTS #46) host processing from tr46.

// webidl-conversions, which whatwg-url loads, reads SharedArrayBuffer.prototype's getters when
// it loads. The engine offers no SharedArrayBuffer without cross-origin isolation; a stand-in
// whose getters always throw (nothing here is ever shared) is there only while it loads.
function loadWithSharedArrayBufferStandIn(load) {
  if (typeof globalThis.SharedArrayBuffer === 'function') return load();
  const notShared = () => {
    throw new TypeError('not a SharedArrayBuffer');
  };
  class SharedArrayBufferStandIn {}
  Object.defineProperty(SharedArrayBufferStandIn.prototype, 'byteLength', { get: notShared, configurable: true });
  Object.defineProperty(SharedArrayBufferStandIn.prototype, 'growable', { get: notShared, configurable: true });
  globalThis.SharedArrayBuffer = SharedArrayBufferStandIn;
  try {
    return load();
  } finally {
    delete globalThis.SharedArrayBuffer;
  }
}

// Loading whatwg-url builds tr46's IDNA tables (tens of milliseconds), so it loads when a script
// first reads URL or URLSearchParams, not in every runtime's start. esbuild runs a required
// CommonJS module's body at its first require().
let loaded = null;
export function urlClasses() {
  if (!loaded) {
    const { URL, URLSearchParams } = loadWithSharedArrayBufferStandIn(() => require('whatwg-url'));
    loaded = { URL, URLSearchParams };
  }
  return loaded;
}

for (const name of ['URL', 'URLSearchParams']) {
  Object.defineProperty(globalThis, name, {
    configurable: true,
    enumerable: false,
    get() {
      const value = urlClasses()[name];
      Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });
      return value;
    },
    set(value) {
      Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });
    },
  });
}
