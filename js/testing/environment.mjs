// The native side in memory (native.mjs), installed once: before the library is first imported,
// so that the library finds it where it looks at start (__fernwickNative, the global `modules`).
import { install } from './native.mjs';

export const fake = globalThis.__fernwickNative || install();
