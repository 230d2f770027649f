// React on Fernwick's native views: the roots an app renders into. The renderer's parts are in
// ./renderer/:
//
//   host-config.js  React's host config (mutation mode) and the reconciler made from it
//   views.js        the renderer's half of each native view, by tag, and the tree work
//   props.js        props as the native side gets them, and their changes
//   batch.js        the operations of a commit, sent in one crossing, and the styles they share
//   events.js       events from the native side to the handler props and window listeners
//   errors.js       errors that nothing caught, for the error screen
//
// Every commit becomes one batch of operations that crosses to the native side in one call,
// __fernwickNative.commitViews(batch). The operations, host types, props and events are the view
// protocol, written once in docs/reference/view-protocol.md.
import constants from 'react-reconciler/constants.js';
import { batchCounters, flush } from './renderer/batch.js';
import { describeError, mapStack, reportUncaught } from './renderer/errors.js';
import './renderer/events.js';
import { reconciler } from './renderer/host-config.js';
import { liveViews } from './renderer/views.js';

const { ConcurrentRoot } = constants;

// Errors caught by a boundary. The app shell's own boundary (marked `showsUncaught`) stands for
// "nothing caught it", and says so.
function logCaught(error, info) {
  const described = describeError(error);
  const uncaught = info && info.errorBoundary && info.errorBoundary.showsUncaught;
  console.error((uncaught ? 'Uncaught error in rendering: ' : 'Error caught by an error boundary: ') + described.message +
    (described.stack ? '\n' + described.stack : '') + (info && info.componentStack ? '\nComponents:' + mapStack(info.componentStack) : ''));
}

// Renders `element` into the window's root container (tag 0). Returns the root, for `update`
// and `unmount`. The first render is committed before this returns.
export function createRoot(options) {
  const container = { tag: 0, children: [] };
  const onUncaught = (options && options.onUncaughtError) ||
    ((error, info) => reportUncaught(error, 'rendering', info && info.componentStack));
  const fiberRoot = reconciler.createContainer(container, ConcurrentRoot, null, false, null, 'fw', onUncaught, logCaught,
    (error) => console.warn('Recovered from an error: ' + describeError(error).message), null);
  return {
    render(element) {
      reconciler.updateContainerSync(element, fiberRoot, null, null);
      reconciler.flushSyncWork();
    },
    unmount() {
      reconciler.updateContainerSync(null, fiberRoot, null, null);
      reconciler.flushSyncWork();
    },
  };
}

// For tests and benchmarks: how many crossings and operations were sent so far, and how many
// views are live.
export const rendererStats = {
  crossings: batchCounters.crossings,
  operations: batchCounters.operations,
  liveViews,
  flush,
};
