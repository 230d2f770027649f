// structuredClone (HTML's structured serialisation, done as one deep copy): primitives, plain
// objects and arrays (their own enumerable properties), Date, RegExp, Map, Set, ArrayBuffer and
// its views (views of one buffer keep sharing the copy; resizable buffers and the views that
// follow their length stay so), boxed primitives, the standard Error types, Blob, File and
// DOMException, with cycles and repeated references kept. Functions, symbols, views past the end
// of their buffer and other platform objects fail with a DataCloneError. `transfer` detaches
// ArrayBuffers and moves MessagePorts.
// Written here because the npm polyfills go through an intermediate record form and lose Blob.
import { DOMException } from './dom-exception.js';
import { File, isBlob } from './blob.js';

const toStringTag = Object.prototype.toString;
const errorTypes = { Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError };
const viewTypes = {
  Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array, Float32Array,
  Float64Array, BigInt64Array, BigUint64Array, DataView,
};

function cannotClone(value) {
  let shown;
  try {
    shown = typeof value === 'symbol' ? value.toString() : String(value);
  } catch {
    shown = 'The value';
  }
  return new DOMException(`Failed to execute 'structuredClone': ${shown} could not be cloned.`, 'DataCloneError');
}

// A copy of a buffer's bytes in a buffer of the same kind: a resizable one keeps its maximum.
function copyBuffer(buffer) {
  if (!buffer.resizable) return buffer.slice(0);
  const copy = new ArrayBuffer(buffer.byteLength, { maxByteLength: buffer.maxByteLength });
  new Uint8Array(copy).set(new Uint8Array(buffer));
  return copy;
}

// Whether a view reaches past the end of its (shrunk) buffer, or its buffer is detached: the
// view's checks then throw (a typed array's methods, a DataView's byteLength).
const typedArrayAt = Object.getPrototypeOf(Int8Array.prototype).at;
const dataViewByteLength = Object.getOwnPropertyDescriptor(DataView.prototype, 'byteLength').get;
function isOutOfBounds(view) {
  try {
    if (view instanceof DataView) dataViewByteLength.call(view);
    else typedArrayAt.call(view, 0);
    return false;
  } catch {
    return true;
  }
}

// Whether a view of a resizable buffer follows the buffer's length (it was made without one).
// Nothing tells this but a change of the buffer's length, so the buffer is resized by one
// element and back, its bytes kept, before anything else can run.
function tracksLength(view) {
  const buffer = view.buffer;
  if (!buffer.resizable) return false;
  const step = view instanceof DataView ? 1 : view.BYTES_PER_ELEMENT;
  const length = buffer.byteLength;
  const before = view.byteLength;
  if (length + step <= buffer.maxByteLength) {
    buffer.resize(length + step);
    const after = view.byteLength;
    buffer.resize(length);
    return after !== before;
  }
  if (length - step < view.byteOffset) return false;
  const tail = new Uint8Array(buffer, length - step, step).slice();
  buffer.resize(length - step);
  const follows = !isOutOfBounds(view) && view.byteLength === before - step;
  buffer.resize(length);
  new Uint8Array(buffer, length - step, step).set(tail);
  return follows;
}

// Host objects that can be transferred (MessagePort), each kind as {owns(value),
// isDetached(value), receive(value): the object the clone gets, detach(value, received)}.
const transferables = [];
export function registerTransferable(kind) {
  transferables.push(kind);
}

function define(target, key, value) {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

function cloneValue(value, memory) {
  const type = typeof value;
  if (type === 'symbol' || type === 'function') throw cannotClone(value);
  if (type !== 'object' || value === null) return value;
  if (memory.has(value)) return memory.get(value);

  const tag = toStringTag.call(value).slice(8, -1);
  let copy;
  switch (tag) {
  case 'Boolean': copy = Object(Boolean.prototype.valueOf.call(value)); break;
  case 'Number': copy = Object(Number.prototype.valueOf.call(value)); break;
  case 'String': copy = Object(String.prototype.valueOf.call(value)); break;
  case 'BigInt': copy = Object(BigInt.prototype.valueOf.call(value)); break;
  case 'Date': copy = new Date(Date.prototype.getTime.call(value)); break;
  case 'RegExp': copy = new RegExp(value.source, value.flags); break;
  case 'ArrayBuffer':
    if (value.detached) throw cannotClone(value);
    copy = copyBuffer(value);
    break;
  case 'Map':
    copy = new Map();
    memory.set(value, copy);
    for (const [k, v] of Map.prototype.entries.call(value)) copy.set(cloneValue(k, memory), cloneValue(v, memory));
    return copy;
  case 'Set':
    copy = new Set();
    memory.set(value, copy);
    for (const v of Set.prototype.values.call(value)) copy.add(cloneValue(v, memory));
    return copy;
  case 'Array':
    copy = new Array(value.length);
    memory.set(value, copy);
    for (const key of Object.keys(value)) define(copy, key, cloneValue(value[key], memory));
    return copy;
  case 'Object':
  case 'Arguments':
    if (isBlob(value)) break;
    copy = {};
    memory.set(value, copy);
    for (const key of Object.keys(value)) define(copy, key, cloneValue(value[key], memory));
    return copy;
  default:
    break;
  }
  if (copy === undefined) {
    if (ArrayBuffer.isView(value) && viewTypes[tag]) {
      if (isOutOfBounds(value)) throw cannotClone(value);
      const buffer = cloneValue(value.buffer, memory);
      const View = viewTypes[tag];
      const tracking = tracksLength(value);
      copy = tag === 'DataView'
        ? new DataView(buffer, value.byteOffset, tracking ? undefined : value.byteLength)
        : new View(buffer, value.byteOffset, tracking ? undefined : value.length);
    } else if (isBlob(value)) {
      copy = value instanceof File
        ? new File([value], value.name, { type: value.type, lastModified: value.lastModified })
        : value.slice(0, value.size, value.type);
    } else if (value instanceof DOMException) {
      copy = new DOMException(value.message, value.name);
    } else if (tag === 'Error') {
      const name = value.name;
      const Type = Object.prototype.hasOwnProperty.call(errorTypes, name) ? errorTypes[name] : Error;
      copy = Object.prototype.hasOwnProperty.call(value, 'message') ? new Type(String(value.message)) : new Type();
      if (typeof value.stack === 'string') Object.defineProperty(copy, 'stack', { value: value.stack, writable: true, configurable: true });
      if (Object.prototype.hasOwnProperty.call(value, 'cause')) {
        memory.set(value, copy);
        Object.defineProperty(copy, 'cause', { value: cloneValue(value.cause, memory), writable: true, configurable: true });
      }
    } else {
      throw cannotClone(value);
    }
  }
  memory.set(value, copy);
  return copy;
}

// The structured clone of `value`, with the ArrayBuffers and platform objects of `transfer`
// (a list) transferred: the clone gets them, the originals are detached.
export function cloneWithTransfer(value, transfer) {
  const memory = new Map();
  const kinds = new Map();
  for (const item of transfer) {
    const isBuffer = toStringTag.call(item) === '[object ArrayBuffer]';
    const kind = isBuffer ? null : transferables.find((k) => k.owns(item));
    if (!isBuffer && !kind) throw cannotClone(item);
    if ((isBuffer ? item.detached : kind.isDetached(item)) || memory.has(item)) {
      throw new DOMException("Failed to execute 'structuredClone': An object in the transfer list is detached or listed twice.", 'DataCloneError');
    }
    memory.set(item, null);
    if (kind) kinds.set(item, kind);
  }
  // The clone gets the bytes of each transferred buffer and the original is detached, once the
  // whole value has been cloned (a failure leaves the originals as they were). The bytes are
  // copied rather than moved: views must be cloned while their buffer is still attached.
  for (const item of transfer) memory.set(item, kinds.has(item) ? kinds.get(item).receive(item) : copyBuffer(item));
  const copy = cloneValue(value, memory);
  for (const item of transfer) {
    if (kinds.has(item)) kinds.get(item).detach(item, memory.get(item));
    else item.transfer(0);
  }
  return copy;
}

function structuredClone(value, options = undefined) {
  if (arguments.length === 0) throw new TypeError("Failed to execute 'structuredClone': 1 argument required, but only 0 present.");
  return cloneWithTransfer(value, options && options.transfer !== undefined ? Array.from(options.transfer) : []);
}

globalThis.structuredClone = structuredClone;
