// TextEncoder, TextDecoder, TextEncoderStream and TextDecoderStream (WHATWG Encoding). UTF-8, the
// encoding nearly every caller uses, is encoded and decoded natively (web/TextCodec.h);
// every other label of the standard is decoded by @exodus/bytes, which loads with the first
// decoder for another label or the first use of the stream classes, not at every start.
import { native, hasNative } from './native.js';
import { lazyGlobal } from './lazy-global.js';

let lite = null;
function portable() {
  if (!lite) lite = require('@exodus/bytes/encoding-lite.js');
  return lite;
}

// The tables of the multi-byte encodings (Shift_JIS, GBK, Big5, EUC-KR, ...) take tens of
// milliseconds to load: they load with the first decoder for a multi-byte label.
let multibyteLoaded = false;
function loadMultibyte() {
  if (multibyteLoaded) return;
  multibyteLoaded = true;
  require('@exodus/bytes/encoding.js');
}

// The encoding's name for a label; "utf-8" and "utf8" in any ASCII case, the labels nearly every
// caller passes, are answered without loading the label table.
const commonUtf8Label = /^utf-?8$/i;
function normalizeEncoding(label) {
  if (commonUtf8Label.test(label)) return 'utf-8';
  return portable().normalizeEncoding(label);
}

let PortableDecoder = null;
function portableDecoderClass() {
  if (!PortableDecoder) {
    PortableDecoder = class PortableDecoder extends portable().TextDecoder {
      constructor(label = 'utf-8', options = undefined) {
        if (normalizeEncoding(String(label)) !== 'utf-8') loadMultibyte();
        super(label, options);
      }
    };
  }
  return PortableDecoder;
}

function bytesView(input, method) {
  if (input === undefined) return new Uint8Array(0);
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (Object.prototype.toString.call(input) === '[object SharedArrayBuffer]') return new Uint8Array(input);
  throw new TypeError(`Failed to execute '${method}': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.`);
}

function dictionary(options, what) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object' && typeof options !== 'function') {
    throw new TypeError(`Failed to execute '${what}': The provided value is not of type 'object'.`);
  }
  return options;
}

class NativeTextEncoder {
  get encoding() { return 'utf-8'; }
  encode(input = '') {
    return native.encodeUtf8(String(input));
  }
  encodeInto(source, destination) {
    if (!(destination instanceof Uint8Array)) {
      throw new TypeError("Failed to execute 'encodeInto' on 'TextEncoder': parameter 2 is not of type 'Uint8Array'.");
    }
    const [read, written] = native.encodeUtf8Into(String(source), destination);
    return { read, written };
  }
  get [Symbol.toStringTag]() { return 'TextEncoder'; }
}

class NativeTextDecoder {
  #encoding;
  #fatal;
  #ignoreBOM;
  #portable = null;
  #state = null; // count and bytes of a character cut by the end of the last piece
  #bomSeen = false;
  constructor(label = 'utf-8', options = undefined) {
    const opts = dictionary(options, 'TextDecoder');
    const encoding = normalizeEncoding(String(label));
    if (!encoding || encoding === 'replacement') {
      throw new RangeError(`Failed to construct 'TextDecoder': The encoding label provided ('${label}') is invalid.`);
    }
    this.#encoding = encoding;
    this.#fatal = !!opts.fatal;
    this.#ignoreBOM = !!opts.ignoreBOM;
    if (encoding === 'utf-8') this.#state = new Uint8Array(4);
    else this.#portable = new (portableDecoderClass())(encoding, { fatal: this.#fatal, ignoreBOM: this.#ignoreBOM });
  }
  get encoding() { return this.#encoding; }
  get fatal() { return this.#fatal; }
  get ignoreBOM() { return this.#ignoreBOM; }
  decode(input = undefined, options = undefined) {
    const opts = dictionary(options, 'decode');
    if (this.#portable) return this.#portable.decode(input, opts);
    const stream = !!opts.stream;
    let text = native.decodeUtf8(bytesView(input, 'decode'), this.#state, this.#fatal, stream);
    if (text === null) {
      if (!stream) this.#bomSeen = false;
      throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
    }
    if (!this.#ignoreBOM && !this.#bomSeen && text.length > 0) {
      this.#bomSeen = true;
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    if (!stream) this.#bomSeen = false;
    return text;
  }
  get [Symbol.toStringTag]() { return 'TextDecoder'; }
}

const useNative = hasNative('encodeUtf8') && hasNative('decodeUtf8');
export const TextEncoder = useNative ? NativeTextEncoder : portable().TextEncoder;
export const TextDecoder = useNative ? NativeTextDecoder : portableDecoderClass();
for (const cls of [TextEncoder, TextDecoder]) Object.defineProperty(cls, 'name', { value: cls === TextEncoder ? 'TextEncoder' : 'TextDecoder' });

Object.assign(globalThis, { TextEncoder, TextDecoder });
lazyGlobal('TextEncoderStream', () => portable().TextEncoderStream);
lazyGlobal('TextDecoderStream', () => portable().TextDecoderStream);

// The number of bytes `new TextEncoder().encode(text)` would give, without making them: a lone
// surrogate counts as the three bytes of the replacement character it is encoded as.
export function utf8ByteLength(text) {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) continue;
    if (unit < 0x800) bytes += 1;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2;
      i++;
    } else bytes += 2;
  }
  return bytes;
}
