// XMLHttpRequest (XMLHttpRequest standard, level 2) on the same exchanges as fetch. Asynchronous
// only: a synchronous open() throws, since waiting would stop the script's thread.
import { Event, EventTarget, defineEventHandler } from '../events.js';
import { DOMException } from '../dom-exception.js';
import { Blob } from '../blob.js';
import { Headers, checkName, normalizeValue } from './headers.js';
import { concat, extractBody, readAll } from './body.js';
import { Request, runExchange } from './fetch.js';
import { available as networkAvailable } from './transport.js';

export class ProgressEvent extends Event {
  #lengthComputable;
  #loaded;
  #total;
  constructor(type, init = undefined) {
    super(type, init);
    const options = init == null ? {} : init;
    this.#lengthComputable = !!options.lengthComputable;
    this.#loaded = Number(options.loaded) || 0;
    this.#total = Number(options.total) || 0;
  }
  get lengthComputable() { return this.#lengthComputable; }
  get loaded() { return this.#loaded; }
  get total() { return this.#total; }
}

const TARGET_EVENTS = ['loadstart', 'progress', 'abort', 'error', 'load', 'timeout', 'loadend'];

export class XMLHttpRequestEventTarget extends EventTarget {}
for (const type of TARGET_EVENTS) defineEventHandler(XMLHttpRequestEventTarget.prototype, type);

export class XMLHttpRequestUpload extends XMLHttpRequestEventTarget {}

const UNSENT = 0;
const OPENED = 1;
const HEADERS_RECEIVED = 2;
const LOADING = 3;
const DONE = 4;

const utf8 = new TextDecoder();

function fire(target, type, loaded = 0, total = 0, lengthComputable = false) {
  target.dispatchEvent(new ProgressEvent(type, { loaded, total, lengthComputable }));
}

export class XMLHttpRequest extends XMLHttpRequestEventTarget {
  #state = UNSENT;
  #method = 'GET';
  #url = '';
  #headers = new Headers();
  #send = false;
  #upload = new XMLHttpRequestUpload();
  #uploadComplete = false;
  #responseType = '';
  #timeout = 0;
  #withCredentials = false;
  #status = 0;
  #statusText = '';
  #responseHeaders = null;
  #responseUrl = '';
  #chunks = [];
  #received = 0;
  #total = 0;
  #response = undefined;
  #cancel = null;
  #timer = 0;
  #generation = 0;
  #mimeOverride = null;

  get readyState() { return this.#state; }
  get upload() { return this.#upload; }
  get status() { return this.#status; }
  get statusText() { return this.#statusText; }
  get responseURL() { return this.#responseUrl; }
  get timeout() { return this.#timeout; }
  set timeout(value) { this.#timeout = Math.max(0, Math.trunc(Number(value)) || 0); }
  get withCredentials() { return this.#withCredentials; }
  set withCredentials(value) {
    if (this.#state !== UNSENT && this.#state !== OPENED) throw new DOMException('withCredentials can be set only before send()', 'InvalidStateError');
    if (this.#send) throw new DOMException('withCredentials can be set only before send()', 'InvalidStateError');
    this.#withCredentials = !!value;
  }
  get responseType() { return this.#responseType; }
  set responseType(value) {
    const text = String(value);
    if (!['', 'arraybuffer', 'blob', 'document', 'json', 'text'].includes(text)) return;
    if (this.#state === LOADING || this.#state === DONE) throw new DOMException('responseType cannot change once loading', 'InvalidStateError');
    this.#responseType = text;
  }

  open(method, url, async = true, username = null, password = null) {
    if (arguments.length < 2) throw new TypeError("Failed to execute 'open' on 'XMLHttpRequest': 2 arguments required");
    if (!async) throw new DOMException('Synchronous XMLHttpRequest is not supported', 'InvalidAccessError');
    let request;
    try {
      request = new Request(String(url), { method: String(method) });
    } catch (error) {
      throw new DOMException(error.message, 'SyntaxError');
    }
    void username;
    void password;
    this.#stop();
    this.#method = request.method;
    this.#url = request.url;
    this.#headers = new Headers();
    this.#send = false;
    this.#resetResponse();
    this.#setState(OPENED);
  }

  setRequestHeader(name, value) {
    if (this.#state !== OPENED || this.#send) throw new DOMException('setRequestHeader needs an opened, unsent request', 'InvalidStateError');
    let key;
    let text;
    try {
      key = checkName(name);
      text = normalizeValue(value);
    } catch (error) {
      throw new DOMException(error.message, 'SyntaxError');
    }
    this.#headers.append(key, text);
  }

  overrideMimeType(mime) {
    if (this.#state === LOADING || this.#state === DONE) throw new DOMException('overrideMimeType is too late now', 'InvalidStateError');
    this.#mimeOverride = String(mime);
  }

  send(body = null) {
    if (this.#state !== OPENED || this.#send) throw new DOMException('send() needs an opened, unsent request', 'InvalidStateError');
    let bytes = null;
    const method = this.#method;
    if (body !== null && body !== undefined && method !== 'GET' && method !== 'HEAD') {
      const extracted = extractBody(body);
      if (extracted.type && !this.#headers.has('content-type')) this.#headers.set('content-type', extracted.type);
      bytes = extracted.bytes;
      if (!bytes) {
        // A stream: read it first, then send.
        const generation = this.#generation;
        this.#send = true;
        readAll(extracted.source).then((all) => {
          if (generation === this.#generation) this.#start(all);
        });
        return;
      }
    }
    this.#send = true;
    this.#start(bytes);
  }

  #start(bytes) {
    const generation = ++this.#generation;
    this.#uploadComplete = !bytes || bytes.byteLength === 0;
    const total = bytes ? bytes.byteLength : 0;
    fire(this, 'loadstart');
    if (!this.#uploadComplete) fire(this.#upload, 'loadstart', 0, total, true);
    if (generation !== this.#generation || this.#state !== OPENED || !this.#send) return;
    let request;
    try {
      request = new Request(this.#url, { method: this.#method, headers: this.#headers, credentials: this.#withCredentials ? 'include' : 'same-origin' });
    } catch (error) {
      return this.#fail('error', error);
    }
    if (this.#timeout > 0) this.#timer = setTimeout(() => this.#fail('timeout'), this.#timeout);
    this.#cancel = runExchange(request, bytes, {
      upload: (sent, all) => {
        if (generation !== this.#generation || this.#uploadComplete) return;
        fire(this.#upload, 'progress', sent, all, true);
        if (sent === all) {
          this.#uploadComplete = true;
          fire(this.#upload, 'load', sent, all, true);
          fire(this.#upload, 'loadend', sent, all, true);
        }
      },
      response: (fields) => {
        if (generation !== this.#generation) return;
        if (!this.#uploadComplete) {
          this.#uploadComplete = true;
          fire(this.#upload, 'progress', total, total, true);
          fire(this.#upload, 'load', total, total, true);
          fire(this.#upload, 'loadend', total, total, true);
        }
        this.#status = fields.status;
        this.#statusText = fields.statusText;
        this.#responseHeaders = fields.headers;
        this.#responseUrl = fields.url;
        const length = Number(fields.headers.get('content-length'));
        // A decoded (gzip) body's length is not the header's.
        this.#total = Number.isFinite(length) && !fields.headers.has('content-encoding') ? length : 0;
        this.#setState(HEADERS_RECEIVED);
        if (generation !== this.#generation) return;
        if (!fields.source) return this.#finish(generation);
        this.#pump(fields.source, generation);
      },
      error: (error) => {
        if (generation === this.#generation) this.#fail('error', error);
      },
    });
  }

  #pump(source, generation) {
    source.read().then(
      ({ value, done }) => {
        if (generation !== this.#generation) return;
        if (done) return this.#finish(generation);
        this.#chunks.push(value);
        this.#received += value.byteLength;
        if (this.#state === HEADERS_RECEIVED) this.#setState(LOADING);
        else this.dispatchEvent(new Event('readystatechange'));
        if (generation !== this.#generation) return;
        fire(this, 'progress', this.#received, this.#total, this.#total > 0);
        if (generation === this.#generation) this.#pump(source, generation);
      },
      (error) => {
        if (generation === this.#generation) this.#fail('error', error);
      },
    );
  }

  #finish(generation) {
    clearTimeout(this.#timer);
    this.#cancel = null;
    this.#send = false;
    this.#setState(DONE);
    if (generation !== this.#generation) return;
    fire(this, 'load', this.#received, this.#total, this.#total > 0);
    fire(this, 'loadend', this.#received, this.#total, this.#total > 0);
  }

  // The request ends with `type` ("error", "timeout" or "abort").
  #fail(type) {
    this.#stop();
    this.#resetResponse();
    this.#send = false;
    this.#setState(DONE);
    if (!this.#uploadComplete) {
      this.#uploadComplete = true;
      fire(this.#upload, type);
      fire(this.#upload, 'loadend');
    }
    fire(this, type);
    fire(this, 'loadend');
  }

  abort() {
    if ((this.#state === OPENED && this.#send) || this.#state === HEADERS_RECEIVED || this.#state === LOADING) this.#fail('abort');
    else this.#stop();
    if (this.#state === DONE) {
      this.#state = UNSENT;
      this.#resetResponse();
    }
  }

  #stop() {
    this.#generation++;
    clearTimeout(this.#timer);
    if (this.#cancel) this.#cancel();
    this.#cancel = null;
  }

  #resetResponse() {
    this.#status = 0;
    this.#statusText = '';
    this.#responseHeaders = null;
    this.#responseUrl = '';
    this.#chunks = [];
    this.#received = 0;
    this.#total = 0;
    this.#response = undefined;
  }

  #setState(state) {
    this.#state = state;
    this.dispatchEvent(new Event('readystatechange'));
  }

  getResponseHeader(name) {
    if (!this.#responseHeaders) return null;
    return this.#responseHeaders.get(String(name));
  }

  getAllResponseHeaders() {
    if (!this.#responseHeaders) return '';
    let text = '';
    for (const [name, value] of this.#responseHeaders) text += `${name}: ${value}\r\n`;
    return text;
  }

  #bytes() {
    if (this.#chunks.length > 1) this.#chunks = [concat(this.#chunks)];
    return this.#chunks.length ? this.#chunks[0] : new Uint8Array(0);
  }

  get responseText() {
    if (this.#responseType !== '' && this.#responseType !== 'text') throw new DOMException('responseText needs responseType "" or "text"', 'InvalidStateError');
    if (this.#state !== LOADING && this.#state !== DONE) return '';
    return utf8.decode(this.#bytes());
  }

  get response() {
    const type = this.#responseType;
    if (type === '' || type === 'text') return this.responseText;
    if (this.#state !== DONE) return null;
    if (this.#response !== undefined) return this.#response;
    const bytes = this.#bytes();
    if (type === 'arraybuffer') {
      this.#response = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
    } else if (type === 'blob') {
      const mime = this.#mimeOverride || (this.#responseHeaders && this.#responseHeaders.get('content-type')) || '';
      this.#response = new Blob([bytes], { type: mime });
    } else if (type === 'json') {
      try {
        this.#response = bytes.byteLength ? JSON.parse(utf8.decode(bytes)) : null;
      } catch {
        this.#response = null;
      }
    } else {
      this.#response = null;
    }
    return this.#response;
  }

  get responseXML() {
    return null;
  }

  get [Symbol.toStringTag]() { return 'XMLHttpRequest'; }
}
defineEventHandler(XMLHttpRequest.prototype, 'readystatechange');
for (const [name, value] of Object.entries({ UNSENT, OPENED, HEADERS_RECEIVED, LOADING, DONE })) {
  Object.defineProperty(XMLHttpRequest, name, { value, enumerable: true });
  Object.defineProperty(XMLHttpRequest.prototype, name, { value, enumerable: true });
}

if (networkAvailable) Object.assign(globalThis, { XMLHttpRequest, XMLHttpRequestEventTarget, XMLHttpRequestUpload });
if (typeof globalThis.ProgressEvent !== 'function') globalThis.ProgressEvent = ProgressEvent;
