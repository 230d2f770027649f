// A global whose value is made on first use: until the first read or write the global is an
// accessor, and that first use makes it the ordinary writable, enumerable, configurable property
// it would have been. For globals whose implementation is large and seldom used, so that loading
// it is not paid at every start.
export function lazyGlobal(name, make) {
  const settle = (value) => {
    Object.defineProperty(globalThis, name, { value, writable: true, enumerable: true, configurable: true });
  };
  Object.defineProperty(globalThis, name, {
    get() {
      const value = make();
      settle(value);
      return value;
    },
    set(value) {
      settle(value);
    },
    enumerable: true,
    configurable: true,
  });
}
