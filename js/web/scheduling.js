// setImmediate/clearImmediate and requestAnimationFrame/cancelAnimationFrame.
//
// setImmediate runs its callback in a later turn of the script thread's loop, after the current
// script and its microtasks, without the clamping of setTimeout. Callbacks queued while a batch
// runs wait for the next turn, as in Node.
//
// requestAnimationFrame's callbacks run together once per frame, paced by the host's frame
// clock (web/FrameClock.h: ticks on the screen's refresh interval laid from the runtime's
// start), each given the frame's time on performance.now()'s clock. Without the native clock, a
// timer aligned to a 60 Hz grid does the same.
import { native, hasNative } from './native.js';
import { performanceNow } from './performance.js';

function report(error) {
  if (typeof globalThis.reportError === 'function') globalThis.reportError(error);
}

let immediates = new Map();
let nextImmediate = 1;
let immediateTurnAsked = false;

function askImmediateTurn() {
  if (immediateTurnAsked) return;
  immediateTurnAsked = true;
  if (hasNative('scheduleImmediate')) native.scheduleImmediate();
  else setTimeout(() => globalThis.__fernwickRunImmediates(), 0);
}

// A cleared immediate of the running batch must not run: clearing looks in both maps.
let runningBatch = null;

export function setImmediate(callback, ...args) {
  if (typeof callback !== 'function') throw new TypeError('The callback must be a function');
  const id = nextImmediate++;
  immediates.set(id, { callback, args });
  askImmediateTurn();
  return id;
}

function clearImmediate(id) {
  immediates.delete(id);
  if (runningBatch) runningBatch.delete(id);
}

globalThis.__fernwickRunImmediates = function () {
  immediateTurnAsked = false;
  const batch = immediates;
  immediates = new Map();
  runningBatch = batch;
  try {
    for (const [id, entry] of batch) {
      if (!batch.has(id)) continue;
      batch.delete(id);
      try {
        entry.callback.apply(undefined, entry.args);
      } catch (error) {
        report(error);
      }
    }
  } finally {
    runningBatch = null;
  }
  if (immediates.size > 0) askImmediateTurn();
};

let frameCallbacks = new Map();
let nextFrame = 1;
let frameAsked = false;
const fallbackPeriod = 1000 / 60;

function askFrame() {
  if (frameAsked) return;
  frameAsked = true;
  if (hasNative('requestFrame')) {
    native.requestFrame();
  } else {
    const now = performanceNow();
    const due = (Math.floor(now / fallbackPeriod) + 1) * fallbackPeriod;
    setTimeout(() => globalThis.__fernwickRunFrames(due), due - now);
  }
}

function requestAnimationFrame(callback) {
  if (typeof callback !== 'function') {
    throw new TypeError("Failed to execute 'requestAnimationFrame' on 'Window': The callback provided as parameter 1 is not a function.");
  }
  const id = nextFrame++;
  frameCallbacks.set(id, callback);
  askFrame();
  return id;
}

let runningFrame = null;
function cancelAnimationFrame(id) {
  frameCallbacks.delete(id);
  if (runningFrame) runningFrame.delete(id);
}

globalThis.__fernwickRunFrames = function (frameTime) {
  frameAsked = false;
  const batch = frameCallbacks;
  frameCallbacks = new Map();
  runningFrame = batch;
  try {
    for (const [id, callback] of batch) {
      if (!batch.has(id)) continue;
      batch.delete(id);
      try {
        callback(frameTime);
      } catch (error) {
        report(error);
      }
    }
  } finally {
    runningFrame = null;
  }
  if (frameCallbacks.size > 0) askFrame();
};

Object.assign(globalThis, { setImmediate, clearImmediate, requestAnimationFrame, cancelAnimationFrame });
