// Headers (Fetch standard): an ordered list of byte-string names and values with the standard's
// checks. A name or value holding CR, LF or NUL (a way to smuggle a header or a second request)
// is refused with a TypeError before anything is sent.

const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
const BAD_VALUE = /[\0\r\n]|[^\0-\xff]/;
const HTTP_WHITESPACE = /^[\t\n\r ]+|[\t\n\r ]+$/g;

export function checkName(name) {
  const text = String(name);
  if (!TOKEN.test(text)) throw new TypeError(`Invalid header name: ${JSON.stringify(text)}`);
  return text.toLowerCase();
}

export function normalizeValue(value) {
  const text = String(value).replace(HTTP_WHITESPACE, '');
  if (BAD_VALUE.test(text)) throw new TypeError(`Invalid header value: ${JSON.stringify(text)}`);
  return text;
}

const state = new WeakMap();

function own(headers) {
  const list = state.get(headers);
  if (!list) throw new TypeError('Illegal invocation');
  return list;
}

export class Headers {
  constructor(init = undefined) {
    state.set(this, { list: [], guard: 'none' });
    if (init === undefined || init === null) return;
    if (typeof init !== 'object') throw new TypeError("Failed to construct 'Headers': The provided value is not of type '(record<ByteString, ByteString> or sequence<sequence<ByteString>>)'.");
    if (typeof init[Symbol.iterator] === 'function') {
      for (const pair of init) {
        const entry = Array.from(pair);
        if (entry.length !== 2) throw new TypeError("Failed to construct 'Headers': Invalid value: each header needs a name and a value.");
        this.append(entry[0], entry[1]);
      }
    } else {
      for (const key of Object.keys(init)) this.append(key, init[key]);
    }
  }
  append(name, value) {
    const s = own(this);
    const key = checkName(name);
    const text = normalizeValue(value);
    if (s.guard === 'immutable') throw new TypeError('Headers are immutable');
    s.list.push([key, text]);
  }
  delete(name) {
    const s = own(this);
    const key = checkName(name);
    if (s.guard === 'immutable') throw new TypeError('Headers are immutable');
    s.list = s.list.filter((entry) => entry[0] !== key);
  }
  get(name) {
    const key = checkName(name);
    let value = null;
    for (const entry of own(this).list) if (entry[0] === key) value = value === null ? entry[1] : value + ', ' + entry[1];
    return value;
  }
  getSetCookie() {
    return own(this).list.filter((entry) => entry[0] === 'set-cookie').map((entry) => entry[1]);
  }
  has(name) {
    const key = checkName(name);
    return own(this).list.some((entry) => entry[0] === key);
  }
  set(name, value) {
    const s = own(this);
    const key = checkName(name);
    const text = normalizeValue(value);
    if (s.guard === 'immutable') throw new TypeError('Headers are immutable');
    const index = s.list.findIndex((entry) => entry[0] === key);
    if (index < 0) {
      s.list.push([key, text]);
      return;
    }
    s.list[index] = [key, text];
    s.list = s.list.filter((entry, i) => i <= index || entry[0] !== key);
  }
  forEach(callback, thisArg = undefined) {
    for (const [name, value] of this) callback.call(thisArg, value, name, this);
  }
  *entries() {
    // Sorted and combined, Set-Cookie kept apart (the standard's "sort and combine").
    const names = [...new Set(own(this).list.map((entry) => entry[0]))].sort();
    for (const name of names) {
      if (name === 'set-cookie') for (const value of this.getSetCookie()) yield [name, value];
      else yield [name, this.get(name)];
    }
  }
  *keys() {
    for (const [name] of this.entries()) yield name;
  }
  *values() {
    for (const [, value] of this.entries()) yield value;
  }
  [Symbol.iterator]() {
    return this.entries();
  }
  get [Symbol.toStringTag]() {
    return 'Headers';
  }
}

// Host-side access, not part of the script's API.
export function headerList(headers) {
  return own(headers).list;
}

export function setGuard(headers, guard) {
  own(headers).guard = guard;
}

// Headers from the network thread's flat list (name, value, ...), checked already by the HTTP
// parser, made immutable.
export function headersFromWire(flat, guard = 'immutable') {
  const headers = new Headers();
  const list = own(headers).list;
  for (let i = 0; i + 1 < flat.length; i += 2) list.push([flat[i].toLowerCase(), flat[i + 1]]);
  setGuard(headers, guard);
  return headers;
}

// The flat list for the network thread.
export function headersToWire(headers) {
  const flat = [];
  const combined = new Map();
  for (const [name, value] of own(headers).list) combined.set(name, combined.has(name) ? combined.get(name) + ', ' + value : value);
  for (const [name, value] of combined) flat.push(name, value);
  return flat;
}
