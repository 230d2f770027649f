// Event, CustomEvent and EventTarget as the DOM standard defines them for targets outside a
// document tree (no capture or bubble path: an event reaches only its target). Written here
// because the host's AbortSignal, XMLHttpRequest and WebSocket build on them and need the
// standard's listener options (once, passive, signal) and `on<event>` handler attributes.

import { DOMException } from './dom-exception.js';

const eventState = new WeakMap();

function ownEvent(event) {
  const own = eventState.get(event);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

export class Event {
  constructor(type, init = undefined) {
    if (arguments.length === 0) throw new TypeError("Failed to construct 'Event': 1 argument required");
    const options = init == null ? {} : init;
    eventState.set(this, {
      type: String(type),
      bubbles: !!options.bubbles,
      cancelable: !!options.cancelable,
      composed: !!options.composed,
      target: null,
      currentTarget: null,
      eventPhase: 0,
      canceled: false,
      stop: false,
      stopImmediate: false,
      passive: false,
      dispatching: false,
      timeStamp: typeof performance !== 'undefined' && performance.now ? performance.now() : Date.now(),
    });
    Object.defineProperty(this, 'isTrusted', { get: isTrustedGetter, enumerable: true });
  }
  get type() { return ownEvent(this).type; }
  get target() { return ownEvent(this).target; }
  get srcElement() { return ownEvent(this).target; }
  get currentTarget() { return ownEvent(this).currentTarget; }
  get eventPhase() { return ownEvent(this).eventPhase; }
  get bubbles() { return ownEvent(this).bubbles; }
  get cancelable() { return ownEvent(this).cancelable; }
  get composed() { return ownEvent(this).composed; }
  get defaultPrevented() { return ownEvent(this).canceled; }
  get returnValue() { return !ownEvent(this).canceled; }
  set returnValue(value) { if (!value) this.preventDefault(); }
  get cancelBubble() { return ownEvent(this).stop; }
  set cancelBubble(value) { if (value) ownEvent(this).stop = true; }
  get timeStamp() { return ownEvent(this).timeStamp; }
  composedPath() {
    const own = ownEvent(this);
    return own.dispatching && own.currentTarget ? [own.currentTarget] : [];
  }
  stopPropagation() { ownEvent(this).stop = true; }
  stopImmediatePropagation() {
    const own = ownEvent(this);
    own.stop = true;
    own.stopImmediate = true;
  }
  preventDefault() {
    const own = ownEvent(this);
    if (own.cancelable && !own.passive) own.canceled = true;
  }
  initEvent(type, bubbles = false, cancelable = false) {
    const own = ownEvent(this);
    if (own.dispatching) return;
    Object.assign(own, { type: String(type), bubbles: !!bubbles, cancelable: !!cancelable,
      canceled: false, stop: false, stopImmediate: false, target: null });
  }
  get [Symbol.toStringTag]() { return 'Event'; }
}
function isTrustedGetter() { return false; }
const phases = { NONE: 0, CAPTURING_PHASE: 1, AT_TARGET: 2, BUBBLING_PHASE: 3 };
for (const [name, value] of Object.entries(phases)) {
  Object.defineProperty(Event, name, { value, enumerable: true });
  Object.defineProperty(Event.prototype, name, { value, enumerable: true });
}

export class CustomEvent extends Event {
  #detail;
  constructor(type, init = undefined) {
    super(type, init);
    this.#detail = init && init.detail !== undefined ? init.detail : null;
  }
  get detail() { return this.#detail; }
  initCustomEvent(type, bubbles, cancelable, detail) {
    this.initEvent(type, bubbles, cancelable);
    this.#detail = detail === undefined ? null : detail;
  }
  get [Symbol.toStringTag]() { return 'CustomEvent'; }
}

// Each target's listeners by type: lists of { callback, capture, once, passive, removed }.
const listenerMaps = new WeakMap();

function listenersOf(target) {
  let map = listenerMaps.get(target);
  if (!map) {
    map = new Map();
    listenerMaps.set(target, map);
  }
  return map;
}

function flattenOptions(options) {
  if (typeof options === 'boolean' || options == null) return { capture: !!options };
  return {
    capture: !!options.capture,
    once: !!options.once,
    passive: options.passive === undefined ? undefined : !!options.passive,
    signal: options.signal,
  };
}

function report(error) {
  if (typeof globalThis.reportError === 'function') globalThis.reportError(error);
}

export class EventTarget {
  constructor() {
    listenersOf(this);
  }
  addEventListener(type, callback, options = undefined) {
    if (callback != null && typeof callback !== 'function' && typeof callback !== 'object') {
      throw new TypeError("Failed to execute 'addEventListener': The callback provided as parameter 2 is not an object.");
    }
    // The options are checked as they are converted, before a null callback is ignored.
    const flags = flattenOptions(options);
    if (flags.signal !== undefined && !(flags.signal instanceof AbortSignal)) {
      throw new TypeError("Failed to execute 'addEventListener': member signal is not of type AbortSignal.");
    }
    if (callback == null) return;
    if (flags.signal && flags.signal.aborted) return;
    const map = listenersOf(this);
    const key = String(type);
    let list = map.get(key);
    if (!list) map.set(key, (list = []));
    if (list.some((l) => l.callback === callback && l.capture === flags.capture)) return;
    const listener = { callback, capture: flags.capture, once: flags.once, passive: !!flags.passive, removed: false };
    list.push(listener);
    if (flags.signal) {
      flags.signal.addEventListener('abort', () => this.removeEventListener(key, callback, { capture: flags.capture }));
    }
  }
  removeEventListener(type, callback, options = undefined) {
    const list = listenersOf(this).get(String(type));
    if (!list) return;
    const capture = flattenOptions(options).capture;
    const index = list.findIndex((l) => l.callback === callback && l.capture === capture);
    if (index >= 0) {
      list[index].removed = true;
      list.splice(index, 1);
    }
  }
  dispatchEvent(event) {
    if (!(event instanceof Event)) {
      throw new TypeError("Failed to execute 'dispatchEvent': parameter 1 is not of type 'Event'.");
    }
    const own = ownEvent(event);
    if (own.dispatching) throw new DOMException('The event is already being dispatched.', 'InvalidStateError');
    own.dispatching = true;
    own.target = this;
    own.currentTarget = this;
    own.eventPhase = 2;
    try {
      const list = listenersOf(this).get(own.type);
      if (list && !own.stop) {
        for (const listener of list.slice()) {
          if (listener.removed) continue;
          if (listener.once) this.removeEventListener(own.type, listener.callback, { capture: listener.capture });
          own.passive = listener.passive;
          try {
            const callback = listener.callback;
            if (typeof callback === 'function') {
              callback.call(this, event);
            } else if (typeof callback.handleEvent === 'function') {
              callback.handleEvent(event);
            } else {
              throw new TypeError("The listener's handleEvent is not a function");
            }
          } catch (error) {
            report(error);
          }
          own.passive = false;
          if (own.stopImmediate) break;
        }
      }
    } finally {
      own.dispatching = false;
      own.currentTarget = null;
      own.eventPhase = 0;
      own.stop = false;
      own.stopImmediate = false;
    }
    return !own.canceled;
  }
  get [Symbol.toStringTag]() { return 'EventTarget'; }
}

// Defines the `on<type>` handler attribute on a prototype: setting a function adds it as a
// listener in the place of the previous one; anything else removes it.
const handlerSlots = new WeakMap();
export function defineEventHandler(prototype, type) {
  Object.defineProperty(prototype, 'on' + type, {
    configurable: true,
    enumerable: true,
    get() {
      const slots = handlerSlots.get(this);
      const slot = slots && slots.get(type);
      return slot ? slot.handler : null;
    },
    set(value) {
      let slots = handlerSlots.get(this);
      if (!slots) handlerSlots.set(this, (slots = new Map()));
      let slot = slots.get(type);
      const handler = typeof value === 'function' || (typeof value === 'object' && value !== null) ? value : null;
      if (!slot) {
        if (!handler) return;
        slot = { handler: null, listener: null };
        slots.set(type, slot);
      }
      slot.handler = handler;
      if (handler && !slot.listener) {
        slot.listener = function (event) {
          const current = slot.handler;
          if (typeof current !== 'function') return undefined;
          const result = current.call(this, event);
          if (result === false) event.preventDefault();
          return result;
        };
        this.addEventListener(type, slot.listener);
      } else if (!handler && slot.listener) {
        this.removeEventListener(type, slot.listener);
        slot.listener = null;
      }
    },
  });
}

// AbortController and AbortSignal.
const signalState = new WeakMap();
let constructingSignal = false;

function ownSignal(signal) {
  const own = signalState.get(signal);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

function makeSignal() {
  constructingSignal = true;
  try {
    return new AbortSignal();
  } finally {
    constructingSignal = false;
  }
}

// Aborts `signal` and, after it, the signals that AbortSignal.any() made to follow it.
function signalAbort(signal, reason) {
  const own = ownSignal(signal);
  if (own.aborted) return;
  own.aborted = true;
  own.reason = reason === undefined ? new DOMException('signal is aborted without reason', 'AbortError') : reason;
  const dependents = own.dependents;
  own.dependents = [];
  const toAbort = [];
  for (const dependent of dependents) {
    const dependentState = ownSignal(dependent);
    if (!dependentState.aborted) {
      dependentState.aborted = true;
      dependentState.reason = own.reason;
      toAbort.push(dependent);
    }
  }
  for (const algorithm of own.algorithms.splice(0)) {
    try {
      algorithm(own.reason);
    } catch (error) {
      report(error);
    }
  }
  signal.dispatchEvent(new Event('abort'));
  for (const dependent of toAbort) {
    const dependentState = ownSignal(dependent);
    for (const algorithm of dependentState.algorithms.splice(0)) {
      try {
        algorithm(dependentState.reason);
      } catch (error) {
        report(error);
      }
    }
    dependent.dispatchEvent(new Event('abort'));
  }
}

export class AbortSignal extends EventTarget {
  constructor() {
    if (!constructingSignal) throw new TypeError('Illegal constructor');
    super();
    signalState.set(this, { aborted: false, reason: undefined, algorithms: [], dependents: [], sources: null });
  }
  get aborted() { return ownSignal(this).aborted; }
  get reason() { return ownSignal(this).reason; }
  throwIfAborted() {
    const own = ownSignal(this);
    if (own.aborted) throw own.reason;
  }
  static abort(reason = undefined) {
    const signal = makeSignal();
    signalAbort(signal, reason);
    return signal;
  }
  static timeout(milliseconds) {
    const ms = Number(milliseconds);
    if (!Number.isFinite(ms) || ms < 0) {
      throw new TypeError("Failed to execute 'timeout' on 'AbortSignal': Value is outside the 'unsigned long long' value range.");
    }
    const signal = makeSignal();
    setTimeout(() => signalAbort(signal, new DOMException('signal timed out', 'TimeoutError')), ms);
    return signal;
  }
  static any(signals) {
    const list = Array.from(signals);
    for (const source of list) {
      if (!(source instanceof AbortSignal)) throw new TypeError("Failed to execute 'any' on 'AbortSignal': member is not of type AbortSignal.");
    }
    const signal = makeSignal();
    const already = list.find((source) => source.aborted);
    if (already) {
      const own = ownSignal(signal);
      own.aborted = true;
      own.reason = already.reason;
      return signal;
    }
    // A signal made by any() follows the original sources of a dependent source, not that source.
    const sources = new Set();
    for (const source of list) {
      const sourceState = ownSignal(source);
      if (sourceState.sources) sourceState.sources.forEach((s) => sources.add(s));
      else sources.add(source);
    }
    ownSignal(signal).sources = [...sources];
    for (const source of sources) ownSignal(source).dependents.push(signal);
    return signal;
  }
  get [Symbol.toStringTag]() { return 'AbortSignal'; }
}
defineEventHandler(AbortSignal.prototype, 'abort');

// Runs `algorithm(reason)` when `signal` aborts (before its abort event's listeners), the way
// the platform's own APIs follow a signal; answers a function that stops following it.
export function followSignal(signal, algorithm) {
  const own = ownSignal(signal);
  if (own.aborted) return () => {};
  own.algorithms.push(algorithm);
  return () => {
    const index = own.algorithms.indexOf(algorithm);
    if (index >= 0) own.algorithms.splice(index, 1);
  };
}

export class AbortController {
  #signal = makeSignal();
  get signal() { return this.#signal; }
  abort(reason = undefined) { signalAbort(this.#signal, reason); }
  get [Symbol.toStringTag]() { return 'AbortController'; }
}

Object.assign(globalThis, { Event, CustomEvent, EventTarget, AbortSignal, AbortController });
