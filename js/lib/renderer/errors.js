// Errors that nothing caught: logged, and kept for the error screen (js/lib/app.js), which
// subscribes to them.

const errorListeners = new Set();
let shownError = null;

// The message and stack of what was thrown; the host maps the stack's bundle frames to the
// app's own files when the bundle has a source map.
export function describeError(error) {
  if (!(error instanceof Error)) return { message: String(error), stack: '', name: 'Error' };
  return { message: error.message || String(error), stack: mapStack(error.stack || ''), name: error.name };
}

// A stack (an error's, or React's component stack) with its bundle frames mapped to the app's
// files, where the host can.
export function mapStack(stack) {
  const map = globalThis.__fernwickMapStack;
  return typeof map === 'function' && stack ? map(stack) : stack;
}

// Logs an error and shows it on the error screen. `where` says what threw; `thrown` keeps what
// was thrown itself, for the tests (fernwick/testing), which throw it again.
export function reportUncaught(error, where, componentStack) {
  const described = describeError(error);
  componentStack = mapStack(componentStack);
  console.error('Uncaught error in ' + where + ': ' + described.message +
    (described.stack ? '\n' + described.stack : '') + (componentStack ? '\nComponents:' + componentStack : ''));
  shownError = Object.assign(described, { where, componentStack: componentStack || '', thrown: error });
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
