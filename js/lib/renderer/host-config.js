// React's host config for the native views (mutation mode), and the reconciler made from it.
// Each call goes to the tree work of ./views.js; the commit's operations leave in one batch from
// resetAfterCommit (./batch.js).
import React from 'react';
import Reconciler from 'react-reconciler';
import constants from 'react-reconciler/constants.js';
import { flush } from './batch.js';
import { textContent } from './props.js';
import {
  HostText, HostView, hide, hideText, place, resetContent, takeOut, unhide, unhideText, updateProps, updateText,
} from './views.js';

const { DefaultEventPriority, NoEventPriority } = constants;

const TEXT_CONTEXT = { inText: true };
const VIEW_CONTEXT = { inText: false };
let currentUpdatePriority = NoEventPriority;
let currentEvent = null; // { name, priority, time } while a native event is dispatched

// Runs `dispatch` as the handling of a native event: the updates it makes get the event's
// priority, type and time.
export function whileDispatching(name, priority, dispatch) {
  const previous = currentEvent;
  currentEvent = { name, priority, time: Date.now() };
  try {
    dispatch();
  } finally {
    currentEvent = previous;
  }
}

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

  commitUpdate: (instance, type, oldProps, newProps) => updateProps(instance, type, newProps),
  commitTextUpdate: (textInstance, oldText, newText) => updateText(textInstance, newText),
  resetTextContent: (instance) => resetContent(instance),
  commitMount: () => {},

  hideInstance: (instance) => hide(instance),
  unhideInstance: (instance, props) => unhide(instance, props),
  hideTextInstance: (textInstance) => hideText(textInstance),
  unhideTextInstance: (textInstance, text) => unhideText(textInstance, text),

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

// Development builds: the reconciler makes itself known to the hook that the refresh runtime of a
// `fernwick dev` bundle puts on the global object before React loads (js/lib/dev-runtime.js);
// that is how an edited component reaches the roots. Without the hook this does nothing, and
// released bundles carry none of it.
if (process.env.NODE_ENV !== 'production') reconciler.injectIntoDevTools();
