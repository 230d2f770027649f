// MessageEvent, MessageChannel and MessagePort (HTML's channel messaging) within the one script
// thread: a channel's two ports are entangled, and what one posts is cloned (its transfer list
// transferred, ports included) and arrives at the other as a `message` event in a later turn,
// once that port has started (start(), or an onmessage handler set).
import { Event, EventTarget, defineEventHandler } from './events.js';
import { DOMException } from './dom-exception.js';
import { cloneWithTransfer, registerTransferable } from './structured-clone.js';
import { setImmediate } from './scheduling.js';

export class MessageEvent extends Event {
  #data;
  #origin;
  #lastEventId;
  #source;
  #ports;
  constructor(type, init = undefined) {
    super(type, init);
    const options = init == null ? {} : init;
    this.#data = options.data === undefined ? null : options.data;
    this.#origin = options.origin === undefined ? '' : String(options.origin);
    this.#lastEventId = options.lastEventId === undefined ? '' : String(options.lastEventId);
    this.#source = options.source === undefined ? null : options.source;
    this.#ports = Object.freeze(options.ports === undefined ? [] : Array.from(options.ports));
  }
  get data() { return this.#data; }
  get origin() { return this.#origin; }
  get lastEventId() { return this.#lastEventId; }
  get source() { return this.#source; }
  get ports() { return this.#ports; }
  get [Symbol.toStringTag]() { return 'MessageEvent'; }
}

// Each port's {peer (the entangled port, or null), queue (messages that arrived before it
// started), started, detached (transferred away)}.
const portState = new WeakMap();
let makingPort = false;

function ownPort(port) {
  const own = portState.get(port);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

function makePort() {
  makingPort = true;
  try {
    return new MessagePort();
  } finally {
    makingPort = false;
  }
}

function deliverLater(port) {
  setImmediate(() => {
    const own = portState.get(port);
    if (!own.started) return;
    const queue = own.queue;
    own.queue = [];
    for (const message of queue) port.dispatchEvent(new MessageEvent('message', message));
  });
}

export class MessagePort extends EventTarget {
  constructor() {
    if (!makingPort) throw new TypeError('Illegal constructor');
    super();
    portState.set(this, { peer: null, queue: [], started: false, detached: false });
  }
  postMessage(message, transferOrOptions = undefined) {
    const own = ownPort(this);
    let transfer = [];
    if (transferOrOptions !== undefined && transferOrOptions !== null) {
      if (typeof transferOrOptions !== 'object' && typeof transferOrOptions !== 'function') {
        throw new TypeError("Failed to execute 'postMessage' on 'MessagePort': The provided value is not of type 'StructuredSerializeOptions'.");
      }
      transfer = typeof transferOrOptions[Symbol.iterator] === 'function'
        ? Array.from(transferOrOptions)
        : transferOrOptions.transfer === undefined ? [] : Array.from(transferOrOptions.transfer);
    }
    if (transfer.includes(this)) throw new DOMException("Failed to execute 'postMessage' on 'MessagePort': A port cannot be transferred through itself.", 'DataCloneError');
    // Cloned together, so that the event's ports are the ones the message's data holds.
    const [data, ports] = cloneWithTransfer([message, transfer.filter((item) => portState.has(item))], transfer);
    const peer = own.peer;
    if (!peer) return;
    const peerState = portState.get(peer);
    peerState.queue.push({ data, ports });
    if (peerState.started) deliverLater(peer);
  }
  start() {
    const own = ownPort(this);
    if (own.started) return;
    own.started = true;
    if (own.queue.length) deliverLater(this);
  }
  close() {
    const own = ownPort(this);
    if (own.peer) portState.get(own.peer).peer = null;
    own.peer = null;
  }
  get [Symbol.toStringTag]() { return 'MessagePort'; }
}
defineEventHandler(MessagePort.prototype, 'messageerror');
defineEventHandler(MessagePort.prototype, 'message');
// Setting onmessage starts the port.
const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
Object.defineProperty(MessagePort.prototype, 'onmessage', {
  ...onmessage,
  set(value) {
    onmessage.set.call(this, value);
    this.start();
  },
});

registerTransferable({
  owns: (value) => portState.has(value),
  isDetached: (port) => portState.get(port).detached,
  // The port that arrives takes the place of the original: its peer, and the messages it has not
  // yet delivered.
  receive(port) {
    const own = portState.get(port);
    const received = makePort();
    Object.assign(portState.get(received), { peer: own.peer, queue: own.queue.slice() });
    return received;
  },
  detach(port, received) {
    const own = portState.get(port);
    if (own.peer) portState.get(own.peer).peer = received;
    Object.assign(own, { peer: null, queue: [], started: false, detached: true });
  },
});

const channelState = new WeakMap();

export class MessageChannel {
  constructor() {
    const port1 = makePort();
    const port2 = makePort();
    portState.get(port1).peer = port2;
    portState.get(port2).peer = port1;
    channelState.set(this, { port1, port2 });
  }
  get port1() {
    const own = channelState.get(this);
    if (!own) throw new TypeError('Illegal invocation');
    return own.port1;
  }
  get port2() {
    const own = channelState.get(this);
    if (!own) throw new TypeError('Illegal invocation');
    return own.port2;
  }
  get [Symbol.toStringTag]() { return 'MessageChannel'; }
}

Object.assign(globalThis, { MessageEvent, MessageChannel, MessagePort });
