// The native functions the host's extensions add (see host/HostExtension.h). A runtime built
// without an extension lacks its functions; each global then falls back or stays absent.
export const native = globalThis.__fernwickNative || {};

export function hasNative(name) {
  return typeof native[name] === 'function';
}
