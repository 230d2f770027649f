// React on Fernwick's native views: a mutation-mode host config for react-reconciler.
//
// Every commit becomes one batch of operations that crosses to the native side in one call,
// __fernwickNative.commitViews(batch) (the batch as JSON text), from resetAfterCommit. The
// operations, host types, props and events are the view protocol, written once in
// docs/reference/view-protocol.md. Tags are positive whole numbers chosen here; tag 0 is the
// window's root container.
//
// A view is created on the native side only when a commit first inserts it, so work that React
// renders and then throws away (an interrupted render, a suspended tree) never leaves native views
// behind. Native events arrive at the handler this renderer gives
// __fernwickNative.viewsSetHandler, as (tag, name, payload), and reach the handler prop of that tag ("press" -> onPress, "changeText" -> onChangeText, ...).
import React from 'react';
import Reconciler from 'react-reconciler';
import constants from 'react-reconciler/constants.js';
import { flattenStyle } from './style.js';

const { DiscreteEventPriority, ContinuousEventPriority, DefaultEventPriority, NoEventPriority, ConcurrentRoot } =
  constants;

// ---- the batch of the commit in progress

let pending = [];
let flushQueued = false;
const counters = { crossings: 0, operations: 0 };

function native() {
  const bridge = globalThis.__fernwickNative;
  if (!bridge || typeof bridge.commitViews !== 'function') throw new Error('The native view host is missing (__fernwickNative.commitViews)');
  return bridge;
}

// Sends what has collected, in one crossing.
function flush() {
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
function queueFlush() {
  if (flushQueued) return;
  flushQueued = true;
  queueMicrotask(flush);
}

// ---- styles shared within a batch

// A style object that several views of one batch use (StyleSheet.create's styles in a list's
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
function createProps(sent) {
  const style = sent.style;
  if (!style) return sent;
  const reference = styleInBatch(style);
  if (reference === style) return sent;
  const out = {};
  for (const key in sent) out[key] = sent[key];
  out.style = reference;
  return out;
}

// ---- instances

let nextTag = 1;
const instances = new Map(); // tag -> instance, for the instances the native side has

function sameValue(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

// The props as the native side gets them: no children, styles flattened, handlers as `true`.
function hostProps(props, hidden) {
  const out = {};
  for (const key in props) {
    if (key === 'children') continue;
    const value = props[key];
    if (value === undefined) continue;
    if (key === 'style' || key === 'contentContainerStyle') {
      const style = flattenStyle(value);
      if (style) out[key] = style;
    } else if (typeof value === 'function') {
      if (key.length > 2 && key[0] === 'o' && key[1] === 'n') out[key] = true;
    } else if (typeof value !== 'symbol') {
      out[key] = value;
    }
  }
  if (hidden) out.style = Object.assign({}, out.style, { display: 'none' });
  return out;
}

function styleChanges(before, after) {
  if (!after) return before ? null : undefined;
  if (!before) return after;
  let changed;
  for (const key in before) {
    if (!(key in after)) (changed || (changed = {}))[key] = null;
  }
  for (const key in after) {
    if (!sameValue(before[key], after[key])) (changed || (changed = {}))[key] = after[key];
  }
  return changed;
}

// Changed props between two host prop sets, or undefined when nothing changed.
function propChanges(before, after) {
  let changed;
  for (const key in before) {
    if (!(key in after)) (changed || (changed = {}))[key] = null;
  }
  for (const key in after) {
    if (key === 'style') {
      const style = styleChanges(before.style, after.style);
      if (style !== undefined) (changed || (changed = {})).style = style;
    } else if (!sameValue(before[key], after[key])) {
      (changed || (changed = {}))[key] = after[key];
    }
  }
  return changed;
}

function command(instance, name, args) {
  if (!instance.created || instance.destroyed) return;
  pending.push(['command', instance.tag, name, args || {}]);
  queueFlush();
}

// The text of a Text whose children are only strings and numbers (false, null and undefined
// among them render nothing), or undefined. Such a Text keeps its text itself instead of one raw
// text node per string: React then makes no fibers for them, and the native side gets the whole
// string with the Text's create (and later in text operations on the Text) instead of a raw text
// node to create and insert (a row of the views benchmark had three).
function textContent(type, props) {
  if (type !== 'Text') return undefined;
  const children = props.children;
  const kind = typeof children;
  if (kind === 'string') return children;
  if (kind === 'number' || kind === 'bigint') return String(children);
  if (!Array.isArray(children)) return undefined;
  let text = '';
  for (const child of children) {
    const type = typeof child;
    if (type === 'string') text += child;
    else if (type === 'number' || type === 'bigint') text += String(child);
    else if (child !== null && child !== undefined && type !== 'boolean') return undefined;
  }
  return text;
}

// A host view. It is also what a ref to a host component receives.
class HostView {
  constructor(type, props) {
    this.tag = nextTag++;
    this.type = type;
    this.props = props;
    this.sent = hostProps(props, false);
    // A Text's own text (see textContent), and what the native side was last given of it.
    this.content = textContent(type, props);
    this.sentContent = '';
    this.initialChildren = [];
    this.children = null; // once created: the children (see materialise)
    this.hostParent = null;
    this.created = false;
    this.destroyed = false;
    this.hidden = false;
    this.focused = false;
  }
  focus() {
    command(this, 'focus');
  }
  blur() {
    command(this, 'blur');
  }
  isFocused() {
    return this.focused;
  }
  clear() {
    this.nativeValue = '';
    command(this, 'clear');
  }
  selectAll() {
    command(this, 'selectAll');
  }
  // scrollTo({x, y, animated}) or scrollTo(y, x, animated)
  scrollTo(a, b, c) {
    const options = typeof a === 'object' && a !== null ? a : { x: b || 0, y: a || 0, animated: c };
    command(this, 'scrollTo', { x: options.x || 0, y: options.y || 0, animated: options.animated !== false });
  }
  scrollToEnd(options) {
    command(this, 'scrollToEnd', { animated: !options || options.animated !== false });
  }
}

// A raw text node. Outside a Text it is given a Text view of its own (`wrapperTag`), so a bare
// string still shows.
class HostText {
  constructor(text, wrapped) {
    this.tag = nextTag++;
    this.wrapperTag = wrapped ? nextTag++ : 0;
    this.type = '#text';
    this.text = text;
    this.created = false;
    this.destroyed = false;
    this.hostParent = null;
  }
}

function outerTag(child) {
  return child.wrapperTag || child.tag;
}

// Gives a Text its own text on the native side: a text operation on the Text itself ("" for none).
function setContent(instance, text) {
  instance.content = text;
  const shown = text || '';
  if (shown === instance.sentContent) return;
  instance.sentContent = shown;
  pending.push(['text', instance.tag, shown]);
}

// Creates the view and its initial subtree on the native side.
function materialise(instance) {
  if (instance.created) return;
  instance.created = true;
  instances.set(instance.tag, instance);
  if (instance.type === '#text') {
    // The first content goes in the create's props; later changes are text operations.
    if (instance.wrapperTag) pending.push(['create', instance.wrapperTag, 'Text', {}]);
    pending.push(['create', instance.tag, '#text', { text: instance.text }]);
    if (instance.wrapperTag) pending.push(['insert', instance.wrapperTag, instance.tag, null]);
    return;
  }
  // A Text's own text comes with its create.
  const content = instance.content;
  instance.sentContent = content || '';
  if (content) pending.push(['create', instance.tag, instance.type, createProps(instance.sent), content]);
  else pending.push(['create', instance.tag, instance.type, createProps(instance.sent)]);
  // The children in no particular order (the native side keeps the order): what a removal
  // forgets. Each knows the parent it is under.
  const children = instance.initialChildren;
  instance.initialChildren = null;
  instance.children = children;
  for (const child of children) {
    materialise(child);
    child.hostParent = instance;
    pending.push(['insert', instance.tag, outerTag(child), null]);
  }
}

// Forgets a removed subtree: its tags no longer receive events.
function forget(instance) {
  instance.destroyed = true;
  instances.delete(instance.tag);
  if (instance.children) for (const child of instance.children) forget(child);
}

function place(parent, child, before) {
  materialise(child);
  if (child.hostParent !== parent) {
    parent.children.push(child);
    child.hostParent = parent;
  }
  pending.push(['insert', parent.tag, outerTag(child), before ? outerTag(before) : null]);
}

function takeOut(parent, child) {
  const at = parent.children.indexOf(child);
  if (at >= 0) parent.children.splice(at, 1);
  child.hostParent = null;
  pending.push(['remove', parent.tag, outerTag(child)]);
  forget(child);
}

// ---- the host config

const TEXT_CONTEXT = { inText: true };
const VIEW_CONTEXT = { inText: false };
let currentUpdatePriority = NoEventPriority;
let currentEvent = null; // { name, priority, time } while a native event is dispatched

const hostConfig = {
  rendererPackageName: 'fernwick',
  rendererVersion: '1.0.0',
  supportsMutation: true,
  supportsPersistence: false,
  supportsHydration: false,
  supportsMicrotasks: true,
  isPrimaryRenderer: true,
  warnsIfNotActing: false,
  noTimeout: -1,
  NotPendingTransition: null,
  HostTransitionContext: React.createContext(null),

  scheduleMicrotask: (callback) => queueMicrotask(callback),
  scheduleTimeout: (callback, delay) => setTimeout(callback, delay),
  cancelTimeout: (id) => clearTimeout(id),

  getRootHostContext: () => VIEW_CONTEXT,
  getChildHostContext: (parentContext, type) => (type === 'Text' ? TEXT_CONTEXT : VIEW_CONTEXT),
  getPublicInstance: (instance) => instance,
  shouldSetTextContent: (type, props) => textContent(type, props) !== undefined,

  createInstance: (type, props) => new HostView(type, props),
  createTextInstance: (text, root, hostContext) => new HostText(text, !hostContext.inText),
  appendInitialChild: (parent, child) => {
    parent.initialChildren.push(child);
  },
  finalizeInitialChildren: () => false,

  prepareForCommit: () => null,
  resetAfterCommit: () => flush(),
  preparePortalMount: () => {},

  appendChild: (parent, child) => place(parent, child, null),
  appendChildToContainer: (container, child) => place(container, child, null),
  insertBefore: (parent, child, before) => place(parent, child, before),
  insertInContainerBefore: (container, child, before) => place(container, child, before),
  removeChild: (parent, child) => takeOut(parent, child),
  removeChildFromContainer: (container, child) => takeOut(container, child),
  clearContainer: (container) => {
    for (const child of container.children.slice()) takeOut(container, child);
  },

  commitUpdate: (instance, type, oldProps, newProps) => {
    instance.props = newProps;
    const content = textContent(type, newProps);
    if (content !== instance.content) {
      if (instance.created) setContent(instance, content);
      else instance.content = content;
    }
    const sent = hostProps(newProps, instance.hidden);
    const changed = propChanges(instance.sent, sent);
    instance.sent = sent;
    // A controlled value that only follows what the control reported is not sent back: the
    // person may have typed on meanwhile, and the echo would undo it.
    const controlled = controlledValues[type];
    if (changed && controlled && controlled.prop in changed && 'nativeValue' in instance &&
        sameValue(changed[controlled.prop], instance.nativeValue)) {
      delete changed[controlled.prop];
    }
    if (changed && Object.keys(changed).length) pending.push(['props', instance.tag, changed]);
  },
  commitTextUpdate: (textInstance, oldText, newText) => {
    textInstance.text = newText;
    pending.push(['text', textInstance.tag, newText]);
  },
  resetTextContent: (instance) => {
    if (instance.created) setContent(instance, undefined);
    else instance.content = undefined;
  },
  commitMount: () => {},

  hideInstance: (instance) => {
    instance.hidden = true;
    instance.sent = hostProps(instance.props, true);
    pending.push(['props', instance.tag, { style: { display: 'none' } }]);
  },
  unhideInstance: (instance, props) => {
    instance.hidden = false;
    instance.props = props;
    instance.sent = hostProps(props, false);
    const display = instance.sent.style && instance.sent.style.display;
    pending.push(['props', instance.tag, { style: { display: display === undefined ? null : display } }]);
  },
  hideTextInstance: (textInstance) => {
    if (textInstance.wrapperTag) pending.push(['props', textInstance.wrapperTag, { style: { display: 'none' } }]);
    else pending.push(['text', textInstance.tag, '']);
  },
  unhideTextInstance: (textInstance, text) => {
    textInstance.text = text;
    if (textInstance.wrapperTag) pending.push(['props', textInstance.wrapperTag, { style: { display: null } }]);
    else pending.push(['text', textInstance.tag, text]);
  },

  detachDeletedInstance: () => {},
  getInstanceFromNode: () => null,
  getInstanceFromScope: () => null,
  prepareScopeUpdate: () => {},
  beforeActiveInstanceBlur: () => {},
  afterActiveInstanceBlur: () => {},
  resetFormInstance: () => {},
  bindToConsole: (method, args) => Function.prototype.bind.apply(console[method], [console].concat(args)),

  setCurrentUpdatePriority: (priority) => {
    currentUpdatePriority = priority;
  },
  getCurrentUpdatePriority: () => currentUpdatePriority,
  resolveUpdatePriority: () => {
    if (currentUpdatePriority !== NoEventPriority) return currentUpdatePriority;
    return currentEvent ? currentEvent.priority : DefaultEventPriority;
  },
  resolveEventType: () => (currentEvent ? currentEvent.name : null),
  resolveEventTimeStamp: () => (currentEvent ? currentEvent.time : -1.1),
  shouldAttemptEagerTransition: () => false,
  trackSchedulerEvent: () => {},
  requestPostPaintCallback: (callback) => setTimeout(() => callback(Date.now()), 0),

  maySuspendCommit: () => false,
  maySuspendCommitOnUpdate: () => false,
  maySuspendCommitInSyncRender: () => false,
  preloadInstance: () => true,
  startSuspendingCommit: () => null,
  suspendInstance: () => {},
  waitForCommitToBeReady: () => null,
  getSuspendedCommitReason: () => null,

  // View transitions: there are no animations between states, so a transition commits at once.
  suspendOnActiveViewTransition: () => {},
  startViewTransition: (state, container, types, mutation, layout, afterMutation, spawnedWork) => {
    mutation();
    layout();
    afterMutation();
    spawnedWork();
    return null;
  },
  stopViewTransition: () => {},
  createViewTransitionInstance: () => null,
  applyViewTransitionName: () => {},
  restoreViewTransitionName: () => {},
  cancelViewTransitionName: () => {},
  cancelRootViewTransitionName: () => {},
  restoreRootViewTransitionName: () => {},
  measureInstance: () => null,
  measureClonedInstance: () => null,
  wasInstanceInViewport: () => true,
  hasInstanceChanged: () => false,
  hasInstanceAffectedParent: () => false,
};

export const reconciler = Reconciler(hostConfig);

// ---- errors that nothing caught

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

// ---- events from the native side

const continuousEvents = new Set(['scroll', 'layout', 'hoverIn', 'hoverOut']);
// The prop each host type keeps in step with the native control, and the event that changes it.
const controlledValues = {
  TextInput: { prop: 'value', event: 'changeText', read: (payload) => payload.text },
  Switch: { prop: 'value', event: 'valueChange', read: (payload) => payload.value },
  Slider: { prop: 'value', event: 'valueChange', read: (payload) => payload.value },
  Picker: { prop: 'selectedValue', event: 'valueChange', read: (payload) => payload.value },
};
const windowListeners = new Map(); // event name -> Set of listeners for tag 0

export function addWindowListener(name, listener) {
  if (!windowListeners.has(name)) windowListeners.set(name, new Set());
  windowListeners.get(name).add(listener);
  return () => windowListeners.get(name).delete(listener);
}

function handlerName(name) {
  return 'on' + name[0].toUpperCase() + name.slice(1);
}

function eventObject(name, instance, payload) {
  let nativeEvent = payload === undefined || payload === null ? {} : payload;
  if (name === 'layout') nativeEvent = { layout: nativeEvent };
  else if (name === 'scroll') {
    nativeEvent = {
      contentOffset: { x: payload.x || 0, y: payload.y || 0 },
      contentSize: { width: payload.contentWidth || 0, height: payload.contentHeight || 0 },
      layoutMeasurement: { width: payload.width || 0, height: payload.height || 0 },
    };
  }
  return { type: name, target: instance, currentTarget: instance, nativeEvent, timeStamp: Date.now() };
}

export function dispatchEvent(tag, name, payload) {
  if (tag === 0) {
    const listeners = windowListeners.get(name);
    if (listeners) listeners.forEach((listener) => listener(payload || {}));
    return;
  }
  const instance = instances.get(tag);
  if (!instance || instance.type === '#text') return;
  if (name === 'focus') instance.focused = true;
  else if (name === 'blur') instance.focused = false;
  const controlled = controlledValues[instance.type];
  if (controlled && controlled.event === name && payload) instance.nativeValue = controlled.read(payload);

  const handler = instance.props[handlerName(name)];
  const priority = continuousEvents.has(name) ? ContinuousEventPriority : DiscreteEventPriority;
  if (typeof handler === 'function') {
    const previous = currentEvent;
    currentEvent = { name, priority, time: Date.now() };
    try {
      handler(eventObject(name, instance, payload));
    } catch (error) {
      reportUncaught(error, 'the ' + handlerName(name) + ' handler of a ' + instance.type);
    } finally {
      currentEvent = previous;
    }
    if (priority === DiscreteEventPriority) reconciler.flushSyncWork();
  }
  // A controlled control that the app did not follow goes back to the app's value.
  if (controlled && controlled.event === name && !instance.destroyed && controlled.prop in instance.sent &&
      !sameValue(instance.sent[controlled.prop], instance.nativeValue)) {
    instance.nativeValue = instance.sent[controlled.prop];
    pending.push(['props', instance.tag, { [controlled.prop]: instance.sent[controlled.prop] }]);
    queueFlush();
  }
}

{
  const bridge = globalThis.__fernwickNative;
  if (bridge && typeof bridge.viewsSetHandler === 'function') bridge.viewsSetHandler(dispatchEvent);
}

// ---- roots

// Errors caught by a boundary. The app shell's own boundary (marked `showsUncaught`) stands for
// "nothing caught it", and says so.
function logCaught(error, info) {
  const described = describeError(error);
  const uncaught = info && info.errorBoundary && info.errorBoundary.showsUncaught;
  console.error((uncaught ? 'Uncaught error in rendering: ' : 'Error caught by an error boundary: ') + described.message +
    (described.stack ? '\n' + described.stack : '') + (info && info.componentStack ? '\nComponents:' + info.componentStack : ''));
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

// For tests and benchmarks: how many crossings and operations were sent so far, and whether a
// tag is live.
export const rendererStats = {
  crossings: () => counters.crossings,
  operations: () => counters.operations,
  liveViews: () => instances.size,
  flush,
};
