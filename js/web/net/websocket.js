// WebSocket (WHATWG WebSockets standard) on the network thread's QWebSocket: text and binary
// messages, close codes and reasons, subprotocols, wss: with the same TLS checks as fetch.
import { Event, EventTarget, defineEventHandler } from '../events.js';
import { MessageEvent } from '../messaging.js';
import { DOMException } from '../dom-exception.js';
import { Blob, bytesOf, isBlob } from '../blob.js';
import { urlClasses } from '../url.js';
import { utf8ByteLength } from '../encoding.js';
import * as transport from './transport.js';

export class CloseEvent extends Event {
  #code;
  #reason;
  #wasClean;
  constructor(type, init = undefined) {
    super(type, init);
    const options = init == null ? {} : init;
    this.#code = Number(options.code) || 0;
    this.#reason = options.reason === undefined ? '' : String(options.reason);
    this.#wasClean = !!options.wasClean;
  }
  get code() { return this.#code; }
  get reason() { return this.#reason; }
  get wasClean() { return this.#wasClean; }
}

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;
const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;

export class WebSocket extends EventTarget {
  #id;
  #url;
  #origin;
  #state = CONNECTING;
  #protocol = '';
  #extensions = '';
  #binaryType = 'blob';
  #buffered = 0;
  #errored = false;

  constructor(url, protocols = []) {
    super();
    if (arguments.length === 0) throw new TypeError("Failed to construct 'WebSocket': 1 argument required, but only 0 present.");
    let parsed;
    try {
      parsed = new (urlClasses().URL)(String(url));
    } catch {
      throw new DOMException(`Failed to construct 'WebSocket': The URL '${url}' is invalid.`, 'SyntaxError');
    }
    if (parsed.protocol === 'http:') parsed.protocol = 'ws:';
    else if (parsed.protocol === 'https:') parsed.protocol = 'wss:';
    if (parsed.protocol !== 'ws:' && parsed.protocol !== 'wss:') {
      throw new DOMException(`Failed to construct 'WebSocket': The URL's scheme must be 'ws', 'wss', 'http' or 'https'. '${parsed.protocol.slice(0, -1)}' is not allowed.`, 'SyntaxError');
    }
    if (parsed.hash) throw new DOMException("Failed to construct 'WebSocket': The URL contains a fragment identifier.", 'SyntaxError');
    const list = typeof protocols === 'string' ? [protocols] : Array.from(protocols, String);
    const seen = new Set();
    for (const protocol of list) {
      if (!TOKEN.test(protocol) || seen.has(protocol.toLowerCase())) {
        throw new DOMException(`Failed to construct 'WebSocket': The subprotocol '${protocol}' is invalid or given twice.`, 'SyntaxError');
      }
      seen.add(protocol.toLowerCase());
    }
    this.#url = parsed.href;
    this.#origin = parsed.origin;
    this.#id = transport.register((kind, a, b, c) => this.#onEvent(kind, a, b, c));
    transport.socketOpen(this.#id, this.#url, list);
  }

  get url() { return this.#url; }
  get readyState() { return this.#state; }
  get bufferedAmount() { return this.#buffered; }
  get extensions() { return this.#extensions; }
  get protocol() { return this.#protocol; }
  get binaryType() { return this.#binaryType; }
  set binaryType(value) {
    const text = String(value);
    if (text === 'blob' || text === 'arraybuffer') this.#binaryType = text;
  }

  #onEvent(kind, a, b, c) {
    switch (kind) {
      case 'open':
        if (this.#state !== CONNECTING) return;
        this.#state = OPEN;
        this.#protocol = a;
        this.#extensions = b;
        this.dispatchEvent(new Event('open'));
        return;
      case 'text':
        if (this.#state === OPEN) this.dispatchEvent(new MessageEvent('message', { data: a, origin: this.#origin }));
        return;
      case 'binary': {
        if (this.#state !== OPEN) return;
        const data = this.#binaryType === 'arraybuffer' ? a : new Blob([new Uint8Array(a)]);
        this.dispatchEvent(new MessageEvent('message', { data, origin: this.#origin }));
        return;
      }
      case 'written':
        this.#buffered = Math.max(0, this.#buffered - a);
        return;
      case 'failure':
        if (!this.#errored) {
          this.#errored = true;
          this.dispatchEvent(new Event('error'));
        }
        return;
      case 'close':
        transport.unregister(this.#id);
        this.#state = CLOSED;
        if (!c && !this.#errored) {
          this.#errored = true;
          this.dispatchEvent(new Event('error'));
        }
        this.dispatchEvent(new CloseEvent('close', { code: a, reason: b, wasClean: c }));
        return;
    }
  }

  send(data) {
    if (arguments.length === 0) throw new TypeError("Failed to execute 'send' on 'WebSocket': 1 argument required, but only 0 present.");
    if (this.#state === CONNECTING) throw new DOMException("Failed to execute 'send' on 'WebSocket': Still in CONNECTING state.", 'InvalidStateError');
    let message;
    let size;
    if (typeof data === 'string') {
      message = data;
      size = utf8ByteLength(data);
    } else if (data instanceof ArrayBuffer) {
      message = new Uint8Array(data);
      size = data.byteLength;
    } else if (ArrayBuffer.isView(data)) {
      message = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
      size = data.byteLength;
    } else if (isBlob(data)) {
      message = bytesOf(data);
      size = data.size;
    } else {
      message = String(data);
      size = utf8ByteLength(message);
    }
    if (this.#state !== OPEN) return;
    this.#buffered += size;
    transport.socketSend(this.#id, message);
  }

  close(code = undefined, reason = undefined) {
    if (code !== undefined) {
      code = Number(code);
      if (!(code === 1000 || (code >= 3000 && code <= 4999))) {
        throw new DOMException(`Failed to execute 'close' on 'WebSocket': The close code must be either 1000, or between 3000 and 4999. ${code} is neither.`, 'InvalidAccessError');
      }
    }
    const text = reason === undefined ? '' : String(reason);
    if (utf8ByteLength(text) > 123) throw new DOMException("Failed to execute 'close' on 'WebSocket': The close reason must not be greater than 123 UTF-8 bytes.", 'SyntaxError');
    if (this.#state === CLOSING || this.#state === CLOSED) return;
    if (this.#state === CONNECTING) {
      // Fail the connection: error, then close with 1006.
      this.#state = CLOSING;
      transport.abort(this.#id);
      transport.unregister(this.#id);
      setTimeout(() => {
        this.#state = CLOSED;
        this.dispatchEvent(new Event('error'));
        this.dispatchEvent(new CloseEvent('close', { code: 1006, reason: '', wasClean: false }));
      }, 0);
      return;
    }
    this.#state = CLOSING;
    transport.socketClose(this.#id, code === undefined ? 1000 : code, text);
  }

  get [Symbol.toStringTag]() { return 'WebSocket'; }
}
for (const type of ['open', 'message', 'error', 'close']) defineEventHandler(WebSocket.prototype, type);
for (const [name, value] of Object.entries({ CONNECTING, OPEN, CLOSING, CLOSED })) {
  Object.defineProperty(WebSocket, name, { value, enumerable: true });
  Object.defineProperty(WebSocket.prototype, name, { value, enumerable: true });
}

if (transport.available) globalThis.WebSocket = WebSocket;
if (typeof globalThis.CloseEvent !== 'function') globalThis.CloseEvent = CloseEvent;
