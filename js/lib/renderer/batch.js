// The batch of the commit in progress: the view operations collected while React commits, sent
// to the native side in one crossing, __fernwickNative.commitViews(batch), as JSON text. The
// operations are the view protocol's (docs/reference/view-protocol.md).

let pending = [];
let flushQueued = false;
const counters = { crossings: 0, operations: 0 };

// How many crossings and operations were sent so far.
export const batchCounters = {
  crossings: () => counters.crossings,
  operations: () => counters.operations,
};

function native() {
  const bridge = globalThis.__fernwickNative;
  if (!bridge || typeof bridge.commitViews !== 'function') throw new Error('The native view host is missing (__fernwickNative.commitViews)');
  return bridge;
}

// Adds one operation (["create", tag, type, props], ["props", tag, changed], ...) to the batch.
export function addOperation(operation) {
  pending.push(operation);
}

// Sends what has collected, in one crossing.
export function flush() {
  flushQueued = false;
  if (pending.length === 0) return;
  const batch = pending;
  pending = [];
  batchStyles = new Map();
  nextStyleId = 1;
  counters.crossings++;
  counters.operations += batch.length;
  try {
    // As JSON text: the host reads one string far faster than a tree of script values.
    native().commitViews(JSON.stringify(batch));
  } catch (error) {
    // React is between two phases of its commit here: it must not see an exception.
    console.error('The native side refused a batch of ' + batch.length + ' view operations: ' + (error && error.message));
  }
}

// Operations made outside a commit (commands, corrections of controlled values) leave together
// at the end of the current script turn.
export function queueFlush() {
  if (flushQueued) return;
  flushQueued = true;
  queueMicrotask(flush);
}

// ---- styles shared within a batch

// A style object that several views of one batch use (an app's named styles in a list's
// rows) crosses once, as ["style", id, style], and the creates refer to it by its number; the
// native side then also works out what it means once. The numbers hold for their batch only, so
// neither side keeps styles that no view uses, and a style object changed between commits is
// simply sent again. A style used once goes as it is.
let batchStyles = new Map(); // style object -> its number in this batch, or 0 when used once so far
let nextStyleId = 1;

function styleInBatch(style) {
  const id = batchStyles.get(style);
  if (id === undefined) {
    batchStyles.set(style, 0);
    return style;
  }
  if (id !== 0) return id;
  const shared = nextStyleId++;
  batchStyles.set(style, shared);
  pending.push(['style', shared, style]);
  return shared;
}

// A create's props, with a style that another view of the batch has referred to by its number.
export function createProps(sent) {
  const style = sent.style;
  if (!style) return sent;
  const reference = styleInBatch(style);
  if (reference === style) return sent;
  const out = {};
  for (const key in sent) out[key] = sent[key];
  out.style = reference;
  return out;
}
