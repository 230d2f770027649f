// Errors that nothing caught: logged, and kept for the error screen (js/lib/app.js), which
// subscribes to them.

const errorListeners = new Set();
let shownError = null;

// The message and stack of what was thrown; the host maps the stack's bundle frames to the
// app's own files when the bundle has a source map.
export function describeError(error) {
  if (!(error instanceof Error)) return { message: String(error), stack: '', name: 'Error' };
  const mapStack = globalThis.__fernwickMapStack;
  const stack = error.stack || '';
  return { message: error.message || String(error), stack: typeof mapStack === 'function' ? mapStack(stack) : stack, name: error.name };
}

// Logs an error and shows it on the error screen. `where` says what threw.
export function reportUncaught(error, where, componentStack) {
  const described = describeError(error);
  console.error('Uncaught error in ' + where + ': ' + described.message +
    (described.stack ? '\n' + described.stack : '') + (componentStack ? '\nComponents:' + componentStack : ''));
  shownError = Object.assign(described, { where, componentStack: componentStack || '' });
  errorListeners.forEach((listener) => listener());
}

export const uncaughtErrors = {
  subscribe(listener) {
    errorListeners.add(listener);
    return () => errorListeners.delete(listener);
  },
  current: () => shownError,
  dismiss() {
    shownError = null;
    errorListeners.forEach((listener) => listener());
  },
};
