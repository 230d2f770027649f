// Blob and File (File API). Written here because the npm implementations target Node (they read
// files through node:fs and take streams from node:stream/web); ours keeps the bytes in memory as
// the parts given, copied once, and hands them to native code without another copy.
import { byteStream } from './streams.js';

const encoder = () => new TextEncoder();
const blobState = new WeakMap();

function ownBlob(blob) {
  const own = blobState.get(blob);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

function partBytes(part, endings) {
  if (blobState.has(part)) return ownBlob(part).chunks;
  if (part instanceof ArrayBuffer) return [new Uint8Array(part.slice(0))];
  if (ArrayBuffer.isView(part)) {
    return [new Uint8Array(part.buffer.slice(part.byteOffset, part.byteOffset + part.byteLength))];
  }
  let text = String(part);
  if (endings === 'native') text = text.replace(/\r\n|\r/g, '\n');
  return [encoder().encode(text)];
}

function normalizeType(type) {
  const text = type === undefined ? '' : String(type);
  return /^[\x20-\x7e]*$/.test(text) ? text.toLowerCase() : '';
}

export class Blob {
  constructor(parts = undefined, options = undefined) {
    const opts = options == null ? {} : options;
    if (typeof opts !== 'object' && typeof opts !== 'function') throw new TypeError("Failed to construct 'Blob': The provided value is not of type 'BlobPropertyBag'.");
    const endings = opts.endings === undefined ? 'transparent' : String(opts.endings);
    if (endings !== 'transparent' && endings !== 'native') {
      throw new TypeError(`Failed to construct 'Blob': The provided value '${endings}' is not a valid enum value of type EndingType.`);
    }
    const chunks = [];
    if (parts !== undefined) {
      if (parts === null || typeof parts !== 'object' || typeof parts[Symbol.iterator] !== 'function') {
        throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
      }
      for (const part of parts) {
        for (const chunk of partBytes(part, endings)) if (chunk.byteLength > 0) chunks.push(chunk);
      }
    }
    let size = 0;
    for (const chunk of chunks) size += chunk.byteLength;
    blobState.set(this, { chunks, size, type: normalizeType(opts.type) });
  }
  get size() { return ownBlob(this).size; }
  get type() { return ownBlob(this).type; }
  slice(start = undefined, end = undefined, contentType = undefined) {
    const own = ownBlob(this);
    const clamp = (value, fallback) => {
      if (value === undefined) return fallback;
      const n = Math.trunc(Number(value)) || 0;
      return n < 0 ? Math.max(own.size + n, 0) : Math.min(n, own.size);
    };
    const from = clamp(start, 0);
    const to = clamp(end, own.size);
    const chunks = [];
    let offset = 0;
    for (const chunk of own.chunks) {
      const chunkEnd = offset + chunk.byteLength;
      if (chunkEnd > from && offset < to) {
        chunks.push(chunk.subarray(Math.max(from - offset, 0), Math.min(to - offset, chunk.byteLength)));
      }
      offset = chunkEnd;
    }
    const blob = new Blob();
    const state = ownBlob(blob);
    state.chunks = chunks;
    state.size = Math.max(to - from, 0);
    state.type = normalizeType(contentType);
    return blob;
  }
  arrayBuffer() {
    try {
      return Promise.resolve(bytesOf(this).buffer);
    } catch (error) {
      return Promise.reject(error);
    }
  }
  bytes() {
    try {
      return Promise.resolve(bytesOf(this));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  text() {
    try {
      return Promise.resolve(new TextDecoder().decode(bytesOf(this)));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  stream() {
    const chunks = ownBlob(this).chunks.slice();
    let index = 0;
    // Pieces of at most 64 KB, copies (the blob keeps its bytes).
    return byteStream(
      async () => {
        if (index >= chunks.length) return { value: undefined, done: true };
        const chunk = chunks[index];
        const piece = chunk.subarray(0, 65536);
        if (piece.byteLength === chunk.byteLength) index++;
        else chunks[index] = chunk.subarray(piece.byteLength);
        return { value: piece, done: false };
      },
      undefined,
      false,
    );
  }
  get [Symbol.toStringTag]() { return 'Blob'; }
}

// A fresh Uint8Array holding the blob's bytes (one copy, in a buffer of its own).
export function bytesOf(blob) {
  const own = ownBlob(blob);
  if (own.chunks.length === 1 && own.chunks[0].byteOffset === 0 && own.chunks[0].byteLength === own.chunks[0].buffer.byteLength) {
    return own.chunks[0].slice();
  }
  const out = new Uint8Array(own.size);
  let offset = 0;
  for (const chunk of own.chunks) {
    out.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return out;
}

export function isBlob(value) {
  return blobState.has(value);
}

// The blob's bytes as the pieces it holds, without copying. The caller must not change them.
export function chunksOf(blob) {
  return ownBlob(blob).chunks.slice();
}

export class File extends Blob {
  #name;
  #lastModified;
  constructor(parts, name, options = undefined) {
    if (arguments.length < 2) throw new TypeError(`Failed to construct 'File': 2 arguments required, but only ${arguments.length} present.`);
    super(parts, options);
    this.#name = String(name);
    const modified = options && options.lastModified !== undefined ? Number(options.lastModified) : Date.now();
    this.#lastModified = Number.isFinite(modified) ? Math.trunc(modified) : 0;
  }
  get name() { return this.#name; }
  get lastModified() { return this.#lastModified; }
  get webkitRelativePath() { return ''; }
  get [Symbol.toStringTag]() { return 'File'; }
}

Object.assign(globalThis, { Blob, File });
