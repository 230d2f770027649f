// The script's end of the network thread (web/net/NetExtension.cpp): every exchange and
// WebSocket has an id, and the native side's events for it go to the listener registered under
// that id.
//
// An executable built without the network extension (some benches and tests) has none of these
// functions: the network globals are then left out, so that `typeof fetch === 'undefined'` tells
// a script there is no network, as feature detection expects. An extension that lacks only some
// of them is a broken build: that is logged once, naming what is missing, and the globals are
// left out too rather than failing at their first use.
const native = globalThis.__fernwickNative;
const listeners = new Map();
let nextId = 1;

const NATIVE_FUNCTIONS = ['netSetHandler', 'netFetch', 'netSendBody', 'netPull', 'netAbort', 'netSocketOpen', 'netSocketSend', 'netSocketClose'];
const missing = NATIVE_FUNCTIONS.filter((name) => typeof native[name] !== 'function');
export const available = missing.length === 0;
if (missing.length > 0 && missing.length < NATIVE_FUNCTIONS.length) {
  console.error(`The network is left out: the host's network extension lacks ${missing.map((name) => '__fernwickNative.' + name).join(', ')}`);
}

if (available) {
  native.netSetHandler((id, kind, a, b, c, d) => {
    const listener = listeners.get(id);
    if (listener) listener(kind, a, b, c, d);
  });
}

export function register(listener) {
  const id = nextId++;
  listeners.set(id, listener);
  return id;
}

export function unregister(id) {
  listeners.delete(id);
}

// Flags of netFetch.
export const NO_COOKIES = 1;
export const REPORT_UPLOAD = 2;
// The body is sent in pieces (sendBody), each when the exchange asks for more ("more" events).
export const STREAM_BODY = 4;

export function startFetch(id, method, url, headerList, body, flags) {
  if (body) native.netFetch(id, method, url, headerList, body.buffer, body.byteOffset, body.byteLength, flags);
  else native.netFetch(id, method, url, headerList, null, 0, 0, flags);
}

// The next piece of a streamed request body (a Uint8Array), or null at its end.
export function sendBody(id, piece) {
  if (piece) native.netSendBody(id, piece.buffer, piece.byteOffset, piece.byteLength);
  else native.netSendBody(id, null, 0, 0);
}

// The script has read `bytes` more of a body: the network thread may send more.
export const consumed = (id, bytes) => native.netPull(id, bytes);
export const abort = (id) => native.netAbort(id);
export const socketOpen = (id, url, protocols) => native.netSocketOpen(id, url, protocols);
export function socketSend(id, data) {
  if (typeof data === 'string') native.netSocketSend(id, data);
  else native.netSocketSend(id, data.buffer, data.byteOffset, data.byteLength);
}
export const socketClose = (id, code, reason) => native.netSocketClose(id, code, reason);
