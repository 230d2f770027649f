// Events from the native side. They arrive at the handler this module gives
// __fernwickNative.viewsSetHandler, as (tag, name, payload) (the events of the view protocol,
// docs/reference/view-protocol.md), and reach the handler prop of that tag: "click" -> onClick,
// "change" -> onChange, ... Tag 0 is the window: its events go to the listeners added here.
import constants from 'react-reconciler/constants.js';
import { reportUncaught } from './errors.js';
import { reconciler, whileDispatching } from './host-config.js';
import { controlledValues, sameValue } from './props.js';
import { instanceOf, restoreControlledValue } from './views.js';

const { DiscreteEventPriority, ContinuousEventPriority } = constants;

const continuousEvents = new Set(['scroll', 'layout', 'pointerEnter', 'pointerLeave']);
const windowListeners = new Map(); // event name -> Set of listeners for tag 0

export function addWindowListener(name, listener) {
  if (!windowListeners.has(name)) windowListeners.set(name, new Set());
  windowListeners.get(name).add(listener);
  return () => windowListeners.get(name).delete(listener);
}

function handlerName(name) {
  return 'on' + name[0].toUpperCase() + name.slice(1);
}

// The event a handler gets: its fields beside type, target, currentTarget and timeStamp. A scroll
// names them as the web's element does; a text entry's change and submit carry its `value`.
function eventFields(name, payload) {
  if (payload === undefined || payload === null) return {};
  if (name === 'scroll') {
    return {
      scrollLeft: payload.x || 0, scrollTop: payload.y || 0,
      scrollWidth: payload.contentWidth || 0, scrollHeight: payload.contentHeight || 0,
      clientWidth: payload.width || 0, clientHeight: payload.height || 0,
    };
  }
  if ((name === 'change' || name === 'submit') && 'text' in payload) return { value: payload.text };
  return Object.assign({}, payload);
}

function eventObject(name, instance, payload) {
  return Object.assign(eventFields(name, payload), { type: name, target: instance, currentTarget: instance, timeStamp: Date.now() });
}

export function dispatchEvent(tag, name, payload) {
  if (tag === 0) {
    const listeners = windowListeners.get(name);
    if (listeners) listeners.forEach((listener) => listener(payload || {}));
    return;
  }
  const instance = instanceOf(tag);
  if (!instance || instance.type === '#text') return;
  if (name === 'focus') instance.focused = true;
  else if (name === 'blur') instance.focused = false;
  const controlled = controlledValues[instance.type];
  if (controlled && controlled.event === name && payload) instance.nativeValue = controlled.read(payload);

  const handler = instance.props[handlerName(name)];
  const priority = continuousEvents.has(name) ? ContinuousEventPriority : DiscreteEventPriority;
  if (typeof handler === 'function') {
    whileDispatching(name, priority, () => {
      try {
        handler(eventObject(name, instance, payload));
      } catch (error) {
        reportUncaught(error, 'the ' + handlerName(name) + ' handler of a ' + instance.type);
      }
    });
    if (priority === DiscreteEventPriority) reconciler.flushSyncWork();
  }
  if (controlled && controlled.event === name && !instance.destroyed && controlled.prop in instance.sent &&
      !sameValue(instance.sent[controlled.prop], instance.nativeValue)) {
    restoreControlledValue(instance, controlled);
  }
}

{
  const bridge = globalThis.__fernwickNative;
  if (bridge && typeof bridge.viewsSetHandler === 'function') bridge.viewsSetHandler(dispatchEvent);
}
