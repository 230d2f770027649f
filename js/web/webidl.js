// The conversions and object shapes Web IDL gives every interface, shared by the globals written
// here: ByteString conversion, records, and the iterators of `iterable<K, V>` declarations.

// ToString with the ByteString check: a Symbol throws (as in a template literal) and so does a
// code unit above U+00FF.
export function toByteString(value, what) {
  const text = `${value}`;
  if (/[^\0-\xff]/.test(text)) throw new TypeError(`${what}: ${JSON.stringify(text)} is not a valid ByteString.`);
  return text;
}

// A record<K, V> from an object: its own enumerable keys, Symbols included (a Symbol key then
// fails the key conversion), each key converted before its value is read.
export function toRecord(object, convertKey, convertValue) {
  const pairs = [];
  for (const key of Reflect.ownKeys(object)) {
    const descriptor = Reflect.getOwnPropertyDescriptor(object, key);
    if (descriptor === undefined || !descriptor.enumerable) continue;
    const name = convertKey(key);
    pairs.push([name, convertValue(object[key])]);
  }
  return pairs;
}

const IteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]()));

// Gives `Class.prototype` the methods of a pair iterable (entries, keys, values, forEach and
// @@iterator, which is entries). `pairsOf(object)` answers the object's current list of
// [key, value] pairs, throwing a TypeError for an object of another kind. The iterators are Web
// IDL's default iterators: objects whose prototype ("<Name> Iterator", with `next`) inherits
// from %IteratorPrototype%, each holding its target and a position, so that every `next()` reads
// the list as it is then (entries removed or added meanwhile are seen).
export function definePairIterable(Class, name, pairsOf) {
  const positions = new WeakMap();
  const prototype = Object.create(IteratorPrototype);
  Object.defineProperty(prototype, 'next', {
    value: {
      next() {
        const position = positions.get(this);
        if (!position) throw new TypeError(`next called on an object that is not a ${name} Iterator`);
        const pairs = pairsOf(position.target);
        if (position.index >= pairs.length) return { value: undefined, done: true };
        const [key, value] = pairs[position.index++];
        return { value: position.kind === 'keys' ? key : position.kind === 'values' ? value : [key, value], done: false };
      },
    }.next,
    writable: true,
    enumerable: true,
    configurable: true,
  });
  Object.defineProperty(prototype, Symbol.toStringTag, { value: `${name} Iterator`, configurable: true });

  const iterator = (target, kind) => {
    pairsOf(target);
    const object = Object.create(prototype);
    positions.set(object, { target, kind, index: 0 });
    return object;
  };
  const methods = {
    entries() { return iterator(this, 'entries'); },
    keys() { return iterator(this, 'keys'); },
    values() { return iterator(this, 'values'); },
    forEach(callback, thisArg = undefined) {
      let pairs = pairsOf(this);
      if (typeof callback !== 'function') throw new TypeError(`Failed to execute 'forEach' on '${name}': parameter 1 is not a function.`);
      for (let i = 0; i < pairs.length; i++) {
        const [key, value] = pairs[i];
        callback.call(thisArg, value, key, this);
        pairs = pairsOf(this);
      }
    },
  };
  for (const method of ['entries', 'keys', 'values', 'forEach']) {
    Object.defineProperty(Class.prototype, method, { value: methods[method], writable: true, enumerable: true, configurable: true });
  }
  Object.defineProperty(Class.prototype, Symbol.iterator, { value: methods.entries, writable: true, configurable: true });
}
