// structuredClone (HTML's structured serialisation, done as one deep copy): primitives, plain
// objects and arrays (their own enumerable properties), Date, RegExp, Map, Set, ArrayBuffer and
// its views (views of one buffer keep sharing the copy), boxed primitives, the standard Error
// types, Blob, File and DOMException, with cycles and repeated references kept. Functions,
// symbols and other platform objects fail with a DataCloneError. `transfer` detaches ArrayBuffers.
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
    copy = value.slice(0);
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
      const buffer = cloneValue(value.buffer, memory);
      const View = viewTypes[tag];
      copy = tag === 'DataView'
        ? new DataView(buffer, value.byteOffset, value.byteLength)
        : new View(buffer, value.byteOffset, value.length);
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

function structuredClone(value, options = undefined) {
  if (arguments.length === 0) throw new TypeError("Failed to execute 'structuredClone': 1 argument required, but only 0 present.");
  const memory = new Map();
  const transfer = options && options.transfer !== undefined ? Array.from(options.transfer) : [];
  for (const item of transfer) {
    if (toStringTag.call(item) !== '[object ArrayBuffer]') throw cannotClone(item);
    if (item.detached || memory.has(item)) {
      throw new DOMException("Failed to execute 'structuredClone': An ArrayBuffer is detached or listed twice in the transfer list.", 'DataCloneError');
    }
    memory.set(item, null);
  }
  // The clone gets the bytes of each transferred buffer and the original is detached, once the
  // whole value has been cloned (a failure leaves the originals as they were). The bytes are
  // copied rather than moved: views must be cloned while their buffer is still attached.
  for (const item of transfer) memory.set(item, item.slice(0));
  const copy = cloneValue(value, memory);
  for (const item of transfer) item.transfer(0);
  return copy;
}

globalThis.structuredClone = structuredClone;
