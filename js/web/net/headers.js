// Headers (Fetch standard): an ordered list of byte-string names and values with the standard's
// checks. A name or value holding CR, LF or NUL (a way to smuggle a header or a second request)
// is refused with a TypeError before anything is sent.

import { definePairIterable, toByteString, toRecord } from '../webidl.js';

const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
const BAD_VALUE = /[\0\r\n]/;
const HTTP_WHITESPACE = /^[\t\n\r ]+|[\t\n\r ]+$/g;

export function checkName(name) {
  const text = toByteString(name, 'Invalid header name');
  if (!TOKEN.test(text)) throw new TypeError(`Invalid header name: ${JSON.stringify(text)}`);
  return text.toLowerCase();
}

export function normalizeValue(value) {
  const text = toByteString(value, 'Invalid header value').replace(HTTP_WHITESPACE, '');
  if (BAD_VALUE.test(text)) throw new TypeError(`Invalid header value: ${JSON.stringify(text)}`);
  return text;
}

const state = new WeakMap();

function own(headers) {
  const list = state.get(headers);
  if (!list) throw new TypeError('Illegal invocation');
  return list;
}

function changed(s) {
  s.sorted = null;
}

// HeadersInit (a sequence of name-value pairs or a record) as a list of pairs of ByteStrings,
// converted whole before any is checked as a header.
function initPairs(init) {
  if (init === null || (typeof init !== 'object' && typeof init !== 'function')) {
    throw new TypeError("Failed to construct 'Headers': The provided value is not of type '(record<ByteString, ByteString> or sequence<sequence<ByteString>>)'.");
  }
  const iteratorMethod = init[Symbol.iterator];
  if (iteratorMethod === undefined || iteratorMethod === null) {
    return toRecord(init, (key) => toByteString(key, 'Invalid header name'), (value) => toByteString(value, 'Invalid header value'));
  }
  if (typeof iteratorMethod !== 'function') throw new TypeError("Failed to construct 'Headers': The object's Symbol.iterator is not a function.");
  const pairs = [];
  for (const pair of { [Symbol.iterator]: () => iteratorMethod.call(init) }) {
    if (pair === null || (typeof pair !== 'object' && typeof pair !== 'function')) {
      throw new TypeError("Failed to construct 'Headers': The provided value cannot be converted to a sequence.");
    }
    const entry = [];
    for (const item of pair) entry.push(toByteString(item, 'Invalid header'));
    if (entry.length !== 2) throw new TypeError("Failed to construct 'Headers': Invalid value: each header needs a name and a value.");
    pairs.push(entry);
  }
  return pairs;
}

export class Headers {
  constructor(init = undefined) {
    state.set(this, { list: [], guard: 'none', sorted: null });
    if (init === undefined) return;
    for (const [name, value] of initPairs(init)) this.append(name, value);
  }
  append(name, value) {
    const s = own(this);
    const key = checkName(name);
    const text = normalizeValue(value);
    if (s.guard === 'immutable') throw new TypeError('Headers are immutable');
    s.list.push([key, text]);
    changed(s);
  }
  delete(name) {
    const s = own(this);
    const key = checkName(name);
    if (s.guard === 'immutable') throw new TypeError('Headers are immutable');
    s.list = s.list.filter((entry) => entry[0] !== key);
    changed(s);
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
    changed(s);
    const index = s.list.findIndex((entry) => entry[0] === key);
    if (index < 0) {
      s.list.push([key, text]);
      return;
    }
    s.list[index] = [key, text];
    s.list = s.list.filter((entry, i) => i <= index || entry[0] !== key);
  }
  get [Symbol.toStringTag]() {
    return 'Headers';
  }
}

// The pairs iteration goes over: names sorted, values of one name combined, Set-Cookie kept
// apart (the standard's "sort and combine"); made again only after a change.
function sortedPairs(headers) {
  const s = own(headers);
  if (!s.sorted) {
    const names = [...new Set(s.list.map((entry) => entry[0]))].sort();
    const pairs = [];
    for (const name of names) {
      if (name === 'set-cookie') for (const value of headers.getSetCookie()) pairs.push([name, value]);
      else pairs.push([name, headers.get(name)]);
    }
    s.sorted = pairs;
  }
  return s.sorted;
}
definePairIterable(Headers, 'Headers', sortedPairs);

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
