// performance.now() and performance.timeOrigin (High Resolution Time): a monotonic clock in
// milliseconds (microsecond resolution) from the moment the runtime started. Falls back to
// Date.now() where the runtime lacks the native clock.
import { native, hasNative } from './native.js';

const nativeClock = hasNative('now') && hasNative('timeOrigin');
const origin = nativeClock ? native.timeOrigin() : Date.now();
const now = nativeClock ? native.now : () => Date.now() - origin;

class Performance {
  get timeOrigin() { return origin; }
  now() { return now(); }
  toJSON() { return { timeOrigin: origin }; }
  get [Symbol.toStringTag]() { return 'Performance'; }
}

export const performance = new Performance();
export function performanceNow() {
  return now();
}

globalThis.performance = performance;
