// Bodies of requests and responses: what a script may pass as a body (string, ArrayBuffer, a
// typed array or DataView, Blob, URLSearchParams, FormData, ReadableStream) and the readers of
// the Body mixin (text, json, arrayBuffer, bytes, blob, formData, body).
//
// A body is a source of Uint8Array chunks: `read()` answers a promise of {value, done}. A body
// from the network reads chunk by chunk from the network thread, which sends the next chunk only
// when asked, so a body of any size is never held whole. The ReadableStream of `body` is made
// only when a script asks for it.
import { Blob, File, bytesOf, isBlob } from '../blob.js';
import { FormData } from '../form-data.js';
import { byteStream, isDisturbed, isReadableStream, streams } from '../streams.js';
import { urlClasses } from '../url.js';

const encoder = new TextEncoder();

// A source of chunks that come from elsewhere: push(), close() and fail() feed it, `pullMore`
// asks for more, `onConsume` hears of each chunk read, `onCancel` is told when the reader gives
// up. `ownsChunks`: nothing else holds the chunks' buffers, so a byte stream may take them.
export class ChunkSource {
  constructor(pullMore = null, onCancel = null, onConsume = null) {
    this.ownsChunks = false;
    this.queue = [];
    this.done = false;
    this.error = null;
    this.waiting = [];
    this.pullMore = pullMore;
    this.onCancel = onCancel;
    this.onConsume = onConsume;
  }
  push(chunk) {
    this.queue.push(chunk);
    this.wake();
  }
  close() {
    this.done = true;
    this.wake();
  }
  fail(error) {
    if (this.done || this.error) return;
    this.error = error;
    this.wake();
  }
  wake() {
    const waiting = this.waiting;
    this.waiting = [];
    for (const resolve of waiting) resolve();
  }
  read() {
    if (this.queue.length) {
      const value = this.queue.shift();
      if (this.onConsume) this.onConsume(value);
      return Promise.resolve({ value, done: false });
    }
    if (this.error) return Promise.reject(this.error);
    if (this.done) return Promise.resolve({ value: undefined, done: true });
    const arrived = new Promise((resolve) => this.waiting.push(resolve));
    if (this.pullMore) this.pullMore();
    return arrived.then(() => this.read());
  }
  cancel(reason) {
    this.queue = [];
    if (!this.done && !this.error) {
      this.done = true;
      if (this.onCancel) this.onCancel(reason);
    }
    this.wake();
    return Promise.resolve();
  }
}

// A body whose bytes are all known: one chunk.
export function bytesSource(bytes) {
  const source = new ChunkSource();
  if (bytes.byteLength) source.push(bytes);
  source.close();
  return source;
}

// A body read from a script's ReadableStream, through a reader taken at the first read or at
// lock().
function streamSource(stream) {
  let reader = null;
  const lock = () => reader || (reader = stream.getReader());
  return {
    lock,
    read() {
      return lock().read().then((result) => {
        if (!result.done && !(result.value instanceof Uint8Array)) throw new TypeError('A body stream must give Uint8Array chunks');
        return result;
      });
    },
    cancel(reason) {
      return reader ? reader.cancel(reason) : stream.cancel(reason);
    },
  };
}

// Two sources that each give every chunk of `source` (Response.clone()).
export function teeSource(source) {
  let reading = null;
  const pullOnce = () => {
    if (!reading) {
      reading = source.read().then(
        (result) => {
          reading = null;
          if (result.done) {
            a.close();
            b.close();
          } else {
            a.push(result.value);
            b.push(result.value.slice());
          }
        },
        (error) => {
          reading = null;
          a.fail(error);
          b.fail(error);
        },
      );
    }
    return reading;
  };
  let cancelled = 0;
  const cancelBoth = (reason) => {
    if (++cancelled === 2) source.cancel(reason);
  };
  const a = new ChunkSource(pullOnce, cancelBoth);
  const b = new ChunkSource(pullOnce, cancelBoth);
  a.ownsChunks = !!source.ownsChunks;
  b.ownsChunks = true;
  return [a, b];
}

function randomBoundary() {
  let text = '';
  for (let i = 0; i < 24; i++) text += Math.floor(Math.random() * 16).toString(16);
  return '----FernwickFormBoundary' + text;
}

function escapeFormName(name) {
  return name.replace(/\r\n|\r|\n/g, '\r\n').replace(/\n/g, '%0A').replace(/\r/g, '%0D').replace(/"/g, '%22');
}

// multipart/form-data (HTML standard's encoding algorithm).
function encodeMultipart(formData, boundary) {
  const parts = [];
  for (const [name, value] of formData) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${escapeFormName(name.replace(/\r\n|\r|\n/g, '\r\n'))}"`;
    if (typeof value === 'string') {
      parts.push(encoder.encode(head + '\r\n\r\n' + value.replace(/\r\n|\r|\n/g, '\r\n') + '\r\n'));
    } else {
      head += `; filename="${escapeFormName(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}\r\n\r\n`;
      parts.push(encoder.encode(head), bytesOf(value), encoder.encode('\r\n'));
    }
  }
  parts.push(encoder.encode(`--${boundary}--\r\n`));
  return concat(parts);
}

export function concat(chunks) {
  if (chunks.length === 1) return chunks[0];
  let size = 0;
  for (const chunk of chunks) size += chunk.byteLength;
  const out = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return out;
}

function copyBytes(view) {
  return new Uint8Array(view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength));
}

// The standard's "extract a body": {source, bytes (when known at once), type (Content-Type or
// null), stream (when the body is the script's stream)}.
export function extractBody(init) {
  if (typeof init === 'string') {
    const bytes = encoder.encode(init);
    return { source: bytesSource(bytes), bytes, type: 'text/plain;charset=UTF-8' };
  }
  if (init instanceof ArrayBuffer) {
    const bytes = new Uint8Array(init.slice(0));
    return { source: bytesSource(bytes), bytes, type: null };
  }
  if (ArrayBuffer.isView(init)) {
    const bytes = copyBytes(init);
    return { source: bytesSource(bytes), bytes, type: null };
  }
  if (isBlob(init)) {
    const bytes = bytesOf(init);
    return { source: bytesSource(bytes), bytes, type: init.type || null };
  }
  if (init instanceof urlClasses().URLSearchParams) {
    const bytes = encoder.encode(init.toString());
    return { source: bytesSource(bytes), bytes, type: 'application/x-www-form-urlencoded;charset=UTF-8' };
  }
  if (init instanceof FormData) {
    const boundary = randomBoundary();
    const bytes = encodeMultipart(init, boundary);
    return { source: bytesSource(bytes), bytes, type: `multipart/form-data; boundary=${boundary}` };
  }
  if (isReadableStream(init)) {
    if (init.locked || isDisturbed(init)) throw new TypeError('The body stream is locked or has been read');
    return { source: streamSource(init), bytes: null, type: null, stream: init };
  }
  const text = String(init);
  const bytes = encoder.encode(text);
  return { source: bytesSource(bytes), bytes, type: 'text/plain;charset=UTF-8' };
}

// The whole body as one Uint8Array.
export async function readAll(source) {
  const chunks = [];
  for (;;) {
    const { value, done } = await source.read();
    if (done) break;
    chunks.push(value);
  }
  return chunks.length ? concat(chunks) : new Uint8Array(0);
}

function mimeEssence(type) {
  return (type || '').split(';')[0].trim().toLowerCase();
}

function parameter(type, name) {
  const match = new RegExp(`;\\s*${name}=("([^"]*)"|[^;]*)`, 'i').exec(type || '');
  return match ? (match[2] !== undefined ? match[2] : match[1].trim()) : null;
}

const utf8 = new TextDecoder();
const utf8KeepingBom = new TextDecoder('utf-8', { ignoreBOM: true });

// One character a byte (ISO-8859-1), so that offsets in the text are offsets in the bytes.
function latin1Text(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  return text;
}

function parseMultipart(bytes, boundary) {
  // Works on the body read as Latin-1 (one character a byte), so offsets are byte offsets.
  const text = latin1Text(bytes);
  const form = new FormData();
  const delimiter = '--' + boundary;
  let position = text.indexOf(delimiter);
  if (position < 0) throw new TypeError('The multipart body has no boundary');
  for (;;) {
    position += delimiter.length;
    if (text.startsWith('--', position)) break;
    position = text.indexOf('\r\n', position) + 2;
    const headerEnd = text.indexOf('\r\n\r\n', position);
    const next = text.indexOf('\r\n' + delimiter, headerEnd);
    if (headerEnd < 0 || next < 0) throw new TypeError('The multipart body is cut short');
    const headers = {};
    for (const line of text.slice(position, headerEnd).split('\r\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const disposition = headers['content-disposition'] || '';
    const name = parameter(disposition, 'name');
    if (name === null) throw new TypeError('A multipart part has no name');
    const filename = parameter(disposition, 'filename');
    const content = bytes.subarray(headerEnd + 4, next);
    const decodedName = utf8.decode(latin1Bytes(name));
    if (filename !== null) {
      form.append(decodedName, new File([content], utf8.decode(latin1Bytes(filename)), { type: headers['content-type'] || '' }));
    } else {
      form.append(decodedName, utf8.decode(content));
    }
    position = next + 2;
  }
  return form;
}

function latin1Bytes(text) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

// The Body mixin: `this` has an internal slot object from bodyState, {source, stream, used,
// bytes}. A null body has neither source nor stream. `source` gives the bytes as long as no
// stream has been made; `stream` is the body's ReadableStream once a script asked for it, or the
// script's own stream the body was made from, and from then on every read goes through it.
// `used`: the bytes were taken (read whole, sent, moved to another Request).
// `bytes`: a request's bytes when known at once.
export const bodyState = new WeakMap();

export function newBody(source = null, stream = null, bytes = null) {
  return { source, stream, used: false, bytes };
}

function ownBody(target) {
  const own = bodyState.get(target);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

export function isNullBody(own) {
  return own.source === null && own.stream === null;
}

// The standard's "disturbed" (read from, or cancelled) and "unusable" (disturbed or locked).
function isBodyDisturbed(own) {
  return own.used || (own.stream !== null && isDisturbed(own.stream));
}

export function isBodyUnusable(own) {
  return !isNullBody(own) && (isBodyDisturbed(own) || (own.stream !== null && own.stream.locked));
}

// Takes a non-null body's bytes to read them to the end: through its stream when it has one
// (which locks the stream at once), else from its source.
export function takeBody(own) {
  own.used = true;
  if (own.stream === null) return own.source;
  const source = streamSource(own.stream);
  source.lock();
  return source;
}

// A body that gives the same bytes as `own`, which keeps giving them too (clone()): the stream is
// teed when there is one, else the source.
export function cloneBody(own) {
  if (isNullBody(own)) return newBody(null, null, null);
  if (own.stream !== null) {
    const [a, b] = own.stream.tee();
    own.stream = a;
    return newBody(null, b, own.bytes);
  }
  const [a, b] = teeSource(own.source);
  own.source = a;
  return newBody(b, null, own.bytes);
}

// A stream for a body whose bytes were taken before any stream was asked for: locked, and read.
function takenStream() {
  const stream = new (streams().ReadableStream)({ type: 'bytes', start: (controller) => controller.close() });
  stream.getReader().read();
  return stream;
}

function consume(target) {
  const own = ownBody(target);
  if (isNullBody(own)) return Promise.resolve(new Uint8Array(0));
  if (isBodyUnusable(own)) return Promise.reject(new TypeError('Body has already been used'));
  return readAll(takeBody(own));
}

export const bodyMixin = {
  get body() {
    const own = ownBody(this);
    if (isNullBody(own)) return null;
    if (own.stream === null) {
      const source = own.source;
      own.stream = own.used
        ? takenStream()
        : byteStream(() => source.read(), (reason) => source.cancel(reason), source.ownsChunks);
    }
    return own.stream;
  },
  get bodyUsed() {
    const own = ownBody(this);
    return !isNullBody(own) && isBodyDisturbed(own);
  },
  arrayBuffer() {
    return consume(this).then((bytes) =>
      bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer,
    );
  },
  bytes() {
    return consume(this);
  },
  blob() {
    const type = this.headers.get('content-type') || '';
    return consume(this).then((bytes) => new Blob([bytes], { type }));
  },
  text() {
    return consume(this).then((bytes) => utf8.decode(bytes));
  },
  json() {
    return this.text().then((text) => JSON.parse(text));
  },
  formData() {
    const type = this.headers.get('content-type') || '';
    return consume(this).then((bytes) => {
      const essence = mimeEssence(type);
      if (essence === 'multipart/form-data') {
        const boundary = parameter(type, 'boundary');
        if (!boundary) throw new TypeError('The multipart body has no boundary');
        return parseMultipart(bytes, boundary);
      }
      if (essence === 'application/x-www-form-urlencoded') {
        // The urlencoded parser keeps a leading byte order mark and a leading "?" (the first
        // name's own characters), which the decoder and URLSearchParams would drop.
        const form = new FormData();
        for (const [name, value] of new (urlClasses().URLSearchParams)('&' + utf8KeepingBom.decode(bytes))) form.append(name, value);
        return form;
      }
      throw new TypeError(`Cannot read a body of type "${type}" as form data`);
    });
  },
};

export function installBodyMixin(prototype) {
  for (const name of Object.keys(Object.getOwnPropertyDescriptors(bodyMixin))) {
    Object.defineProperty(prototype, name, { ...Object.getOwnPropertyDescriptor(bodyMixin, name), enumerable: true, configurable: true });
  }
}
