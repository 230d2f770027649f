// fetch, Request and Response (Fetch standard) for a host without a document: no origin, no
// CORS, no service workers, no cache. Exchanges run on the network thread (transport.js);
// redirects are followed here, with the standard's method and body rules.
import { AbortController, AbortSignal, followSignal } from '../events.js';
import { urlClasses } from '../url.js';
import { Headers, headerList, headersFromWire, headersToWire, setGuard } from './headers.js';
import { ChunkSource, bodyState, bytesSource, cloneBody, extractBody, installBodyMixin, isBodyUnusable, isNullBody, newBody, readAll, takeBody } from './body.js';
import * as transport from './transport.js';

const METHODS = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT', 'PATCH'];
const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
// The methods a no-cors request may use (the CORS-safelisted methods).
const SIMPLE_METHODS = ['GET', 'HEAD', 'POST'];
const REFERRER_POLICIES = ['', 'no-referrer', 'no-referrer-when-downgrade', 'same-origin', 'origin', 'strict-origin', 'origin-when-cross-origin', 'strict-origin-when-cross-origin', 'unsafe-url'];
const REDIRECTS = [301, 302, 303, 307, 308];
const NULL_BODY = [101, 103, 204, 205, 304];
// The script's headers that carry credentials, dropped when a redirect leaves the origin.
const CREDENTIAL_HEADERS = ['authorization', 'cookie', 'proxy-authorization'];
// Request headers the host sets itself (the connection, the length, the encodings it decodes);
// a script's values for them are left out.
const HOST_HEADERS = new Set(['accept-encoding', 'connection', 'content-length', 'host', 'keep-alive', 'te', 'trailer', 'transfer-encoding', 'upgrade']);

function parseUrl(input, what) {
  try {
    return new (urlClasses().URL)(String(input));
  } catch (error) {
    throw new TypeError(`${what}: Invalid URL ${JSON.stringify(String(input))}`);
  }
}

function normalizeMethod(method) {
  const text = String(method);
  if (!TOKEN.test(text)) throw new TypeError(`'${text}' is not a valid HTTP method.`);
  const upper = text.toUpperCase();
  if (upper === 'CONNECT' || upper === 'TRACE' || upper === 'TRACK') throw new TypeError(`'${text}' HTTP method is unsupported.`);
  return METHODS.includes(upper) && upper !== 'PATCH' ? upper : text;
}

const requestState = new WeakMap();

function ownRequest(request) {
  const own = requestState.get(request);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

function enumValue(value, allowed, what) {
  if (value === undefined) return undefined;
  const text = String(value);
  if (!allowed.includes(text)) throw new TypeError(`Failed to construct 'Request': The provided value '${text}' is not a valid enum value of type ${what}.`);
  return text;
}

export class Request {
  constructor(input, init = undefined) {
    if (arguments.length === 0) throw new TypeError("Failed to construct 'Request': 1 argument required, but only 0 present.");
    const options = init == null ? {} : init;
    let base;
    if (input instanceof Request) {
      base = ownRequest(input);
    } else {
      const url = parseUrl(input, "Failed to construct 'Request'");
      if (url.username || url.password) throw new TypeError("Failed to construct 'Request': Request cannot be constructed from a URL that includes credentials");
      base = { method: 'GET', url: url.href, headers: new Headers(), credentials: 'same-origin', redirect: 'follow', mode: 'cors', cache: 'default', signal: null, body: null, integrity: '', keepalive: false, referrer: 'about:client', referrerPolicy: '' };
    }
    const own = {
      method: base.method,
      url: base.url,
      headers: new Headers(base.headers),
      credentials: enumValue(options.credentials, ['omit', 'same-origin', 'include'], 'RequestCredentials') || base.credentials,
      redirect: enumValue(options.redirect, ['follow', 'error', 'manual'], 'RequestRedirect') || base.redirect,
      mode: enumValue(options.mode, ['cors', 'no-cors', 'same-origin', 'navigate'], 'RequestMode') || base.mode,
      cache: enumValue(options.cache, ['default', 'no-store', 'reload', 'no-cache', 'force-cache', 'only-if-cached'], 'RequestCache') || base.cache,
      integrity: options.integrity !== undefined ? String(options.integrity) : base.integrity,
      keepalive: options.keepalive !== undefined ? !!options.keepalive : base.keepalive,
      referrer: options.referrer !== undefined ? String(options.referrer) || '' : base.referrer,
      referrerPolicy: enumValue(options.referrerPolicy, REFERRER_POLICIES, 'ReferrerPolicy') ?? base.referrerPolicy,
      body: null,
      bytes: null,
    };
    if (options.window !== undefined && options.window !== null) throw new TypeError("Failed to construct 'Request': The `window` member of RequestInit can only be null.");
    if (own.mode === 'navigate') throw new TypeError("Failed to construct 'Request': Cannot construct a Request with a RequestInit whose mode member is set as 'navigate'.");
    if (options.method !== undefined) own.method = normalizeMethod(options.method);
    if (own.mode === 'no-cors' && !SIMPLE_METHODS.includes(own.method)) throw new TypeError(`Failed to construct 'Request': '${own.method}' is unsupported in no-cors mode.`);
    if (options.headers !== undefined) own.headers = new Headers(options.headers);

    // The signal follows the given one (or the input request's).
    const controller = new AbortController();
    own.signal = controller.signal;
    const parentSignal = options.signal !== undefined ? options.signal : base.signal;
    if (parentSignal) {
      if (!(parentSignal instanceof AbortSignal)) throw new TypeError("Failed to construct 'Request': member signal is not of type AbortSignal.");
      if (parentSignal.aborted) controller.abort(parentSignal.reason);
      else followSignal(parentSignal, (reason) => controller.abort(reason));
    }

    const inputBody = input instanceof Request ? bodyState.get(input) : null;
    const hasBody = options.body !== undefined && options.body !== null;
    if ((hasBody || (inputBody && !isNullBody(inputBody))) && (own.method === 'GET' || own.method === 'HEAD')) {
      throw new TypeError("Failed to construct 'Request': Request with GET/HEAD method cannot have body.");
    }
    let body = newBody();
    if (hasBody) {
      const extracted = extractBody(options.body);
      if (extracted.stream && options.duplex !== 'half') throw new TypeError("Failed to construct 'Request': The duplex member must be specified for a request with a streaming body");
      body = extracted.stream ? newBody(null, extracted.stream) : newBody(extracted.source, null, extracted.bytes);
      if (extracted.type && !own.headers.has('content-type')) own.headers.append('content-type', extracted.type);
    } else if (inputBody && !isNullBody(inputBody)) {
      if (isBodyUnusable(inputBody)) throw new TypeError("Failed to construct 'Request': Cannot construct a Request with a Request object that has already been used.");
      // The input request's bytes move to this one; the input is left used.
      body = newBody(takeBody(inputBody), null, inputBody.bytes);
    }
    requestState.set(this, own);
    bodyState.set(this, body);
  }
  get method() { return ownRequest(this).method; }
  get url() { return ownRequest(this).url; }
  get headers() { return ownRequest(this).headers; }
  get destination() { return ''; }
  get referrer() { return ownRequest(this).referrer; }
  get referrerPolicy() { return ownRequest(this).referrerPolicy; }
  get mode() { return ownRequest(this).mode; }
  get credentials() { return ownRequest(this).credentials; }
  get cache() { return ownRequest(this).cache; }
  get redirect() { return ownRequest(this).redirect; }
  get integrity() { return ownRequest(this).integrity; }
  get keepalive() { return ownRequest(this).keepalive; }
  get isReloadNavigation() { return false; }
  get isHistoryNavigation() { return false; }
  get signal() { return ownRequest(this).signal; }
  get duplex() { return 'half'; }
  clone() {
    const body = bodyState.get(this);
    if (isBodyUnusable(body)) throw new TypeError("Failed to execute 'clone' on 'Request': Request body is already used");
    const copy = new Request(this.url, { method: this.method, headers: this.headers, credentials: this.credentials, redirect: this.redirect, mode: this.mode, cache: this.cache, signal: this.signal, integrity: this.integrity, keepalive: this.keepalive, referrer: this.referrer, referrerPolicy: this.referrerPolicy });
    bodyState.set(copy, cloneBody(body));
    return copy;
  }
  get [Symbol.toStringTag]() { return 'Request'; }
}
installBodyMixin(Request.prototype);

const responseState = new WeakMap();

function ownResponse(response) {
  const own = responseState.get(response);
  if (!own) throw new TypeError('Illegal invocation');
  return own;
}

let makingResponse = null;

// A response from the network (or Response.error()).
function makeResponse(fields, source) {
  makingResponse = fields;
  try {
    const response = new Response();
    bodyState.set(response, newBody(source));
    return response;
  } finally {
    makingResponse = null;
  }
}

export class Response {
  constructor(body = null, init = undefined) {
    if (makingResponse) {
      responseState.set(this, makingResponse);
      return;
    }
    const options = init == null ? {} : init;
    const status = options.status !== undefined ? Number(options.status) : 200;
    if (!Number.isInteger(status) || status < 200 || status > 599) throw new RangeError(`Failed to construct 'Response': The status provided (${options.status}) is outside the range [200, 599].`);
    const statusText = options.statusText !== undefined ? String(options.statusText) : '';
    if (!/^[\t\x20-\x7e\x80-\xff]*$/.test(statusText)) throw new TypeError("Failed to construct 'Response': Invalid statusText");
    const headers = new Headers(options.headers);
    let own = newBody();
    if (body !== null && body !== undefined) {
      if (NULL_BODY.includes(status)) throw new TypeError("Failed to construct 'Response': Response with null body status cannot have body");
      const extracted = extractBody(body);
      own = extracted.stream ? newBody(null, extracted.stream) : newBody(extracted.source);
      if (extracted.type && !headers.has('content-type')) headers.append('content-type', extracted.type);
    }
    responseState.set(this, { type: 'default', url: '', urlList: [], status, statusText, headers });
    setGuard(headers, 'response');
    bodyState.set(this, own);
  }
  static error() {
    const headers = new Headers();
    setGuard(headers, 'immutable');
    return makeResponse({ type: 'error', url: '', urlList: [], status: 0, statusText: '', headers }, null);
  }
  static redirect(url, status = 302) {
    const parsed = parseUrl(url, "Failed to execute 'redirect' on 'Response'");
    const code = Number(status);
    if (!REDIRECTS.includes(code)) throw new RangeError(`Failed to execute 'redirect' on 'Response': Invalid status code ${status}`);
    const headers = new Headers({ location: parsed.href });
    setGuard(headers, 'immutable');
    return makeResponse({ type: 'default', url: '', urlList: [], status: code, statusText: '', headers }, null);
  }
  static json(data, init = undefined) {
    const text = JSON.stringify(data);
    if (text === undefined) throw new TypeError("Failed to execute 'json' on 'Response': The data is not JSON serializable");
    const options = init == null ? {} : init;
    const headers = new Headers(options.headers);
    if (!headers.has('content-type')) headers.set('content-type', 'application/json');
    return new Response(text, { ...options, headers });
  }
  get type() { return ownResponse(this).type; }
  get url() { return ownResponse(this).url; }
  get redirected() { return ownResponse(this).urlList.length > 1; }
  get status() { return ownResponse(this).status; }
  get ok() { const status = ownResponse(this).status; return status >= 200 && status <= 299; }
  get statusText() { return ownResponse(this).statusText; }
  get headers() { return ownResponse(this).headers; }
  clone() {
    const own = ownResponse(this);
    const body = bodyState.get(this);
    if (isBodyUnusable(body)) throw new TypeError("Failed to execute 'clone' on 'Response': Response body is already used");
    const headers = new Headers(own.headers);
    setGuard(headers, headerGuard(own.headers));
    const response = makeResponse({ ...own, headers }, null);
    bodyState.set(response, cloneBody(body));
    return response;
  }
  get [Symbol.toStringTag]() { return 'Response'; }
}
installBodyMixin(Response.prototype);

function headerGuard(headers) {
  try {
    headers.append('x-fernwick-guard-probe', '');
    headers.delete('x-fernwick-guard-probe');
    return 'response';
  } catch {
    return 'immutable';
  }
}

// One HTTP exchange's body from the network thread, which sends chunks while the script has
// less than a few megabytes of them unread; each chunk read lets it send more.
class NetworkBody extends ChunkSource {
  constructor(id) {
    super(
      null,
      () => {
        transport.abort(id);
        transport.unregister(id);
      },
    );
    // Each chunk read lets the network thread send more, until the body has ended there.
    this.onConsume = (chunk) => {
      if (!this.done && !this.error) transport.consumed(id, chunk.byteLength);
    };
    // Each chunk arrives in a buffer of its own.
    this.ownsChunks = true;
  }
}

function networkError(message, code, url) {
  const error = new TypeError(`fetch failed: ${message} (${url})`);
  error.cause = { code, message };
  return error;
}

// A data: URL's type and bytes (Fetch standard's data: URL processor), in time and memory linear
// in the URL's length; null when it is not a valid one.
function dataUrlResponse(url) {
  // data:[<type>][;base64],<data>, without the fragment
  const href = url.href;
  const hash = href.indexOf('#');
  const serialized = hash < 0 ? href : href.slice(0, hash);
  const comma = serialized.indexOf(',');
  if (comma < 0) return null;
  let type = serialized.slice(5, comma).replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '');
  let bytes = percentDecode(serialized.slice(comma + 1));
  const base64 = /;[\x20]*base64$/i.test(type);
  if (base64) {
    type = type.replace(/;[\x20]*base64$/i, '');
    bytes = forgivingBase64(bytes);
    if (!bytes) return null;
  }
  if (type.startsWith(';')) type = 'text/plain' + type;
  if (!type) type = 'text/plain;charset=US-ASCII';
  return { type, bytes };
}

const BASE64_VALUES = (() => {
  const table = new Int8Array(256).fill(-1);
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  for (let i = 0; i < alphabet.length; i++) table[alphabet.charCodeAt(i)] = i;
  return table;
})();

// The Infra standard's forgiving-base64 decode over bytes: ASCII white space is skipped, one or
// two "=" may end the text, anything else makes it invalid (null).
function forgivingBase64(input) {
  const clean = new Uint8Array(input.length);
  let length = 0;
  for (let i = 0; i < input.length; i++) {
    const byte = input[i];
    if (byte !== 0x09 && byte !== 0x0a && byte !== 0x0c && byte !== 0x0d && byte !== 0x20) clean[length++] = byte;
  }
  if (length % 4 === 0 && length > 0 && clean[length - 1] === 0x3d) length -= clean[length - 2] === 0x3d ? 2 : 1;
  if (length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((length * 3) / 4));
  let written = 0;
  let buffer = 0;
  let bits = 0;
  for (let i = 0; i < length; i++) {
    const value = BASE64_VALUES[clean[i]];
    if (value < 0) return null;
    buffer = ((buffer << 6) | value) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = (buffer >> bits) & 0xff;
    }
  }
  return out.subarray(0, written);
}

// %XX escapes to bytes, everything else as its UTF-8 bytes (URL standard's percent-decode).
function percentDecode(text) {
  const input = new TextEncoder().encode(text);
  const out = new Uint8Array(input.length);
  let length = 0;
  for (let i = 0; i < input.length; i++) {
    const byte = input[i];
    if (byte === 0x25 && i + 2 < input.length) {
      const high = hexValue(input[i + 1]);
      const low = hexValue(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out[length++] = (high << 4) | low;
        i += 2;
        continue;
      }
    }
    out[length++] = byte;
  }
  return out.subarray(0, length);
}

function hexValue(byte) {
  if (byte >= 0x30 && byte <= 0x39) return byte - 0x30;
  if (byte >= 0x41 && byte <= 0x46) return byte - 0x37;
  if (byte >= 0x61 && byte <= 0x66) return byte - 0x57;
  return -1;
}

// Runs a request on the network thread, following redirects as the request says. Calls
// `events.response({status, statusText, headers, url, urlList, source})` once, or
// `events.error(TypeError)`; `events.upload(sent, total)` while the body goes out when given.
// The body is bytes, or a source ({read()}, a stream's) whose pieces go out as the network takes
// them; such a body cannot be sent twice, so a redirect that keeps the body fails.
// Answers a function that cancels the exchange.
export function runExchange(request, bodyBytes, events) {
  let method = request.method;
  let url = request.url;
  let bytes = bodyBytes;
  const headers = new Headers(request.headers);
  const urlList = [url];
  let redirects = 0;
  let id = 0;
  let cancelled = false;

  function start() {
    const parsed = parseUrl(url, 'fetch');
    if (parsed.protocol === 'data:') {
      const data = dataUrlResponse(parsed);
      if (!data) return events.error(networkError('invalid data: URL', 'network', url));
      return events.response({ status: 200, statusText: 'OK', headers: headersFromWire(['content-type', data.type]), url, urlList, source: bytesSource(data.bytes) });
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
      return events.error(networkError(`the scheme "${parsed.protocol.slice(0, -1)}" is not supported`, 'scheme', url));
    }
    const flat = [];
    const all = headersToWire(headers);
    for (let i = 0; i < all.length; i += 2) if (!HOST_HEADERS.has(all[i])) flat.push(all[i], all[i + 1]);
    let body = null;
    const streamed = bytes !== null && !(bytes instanceof Uint8Array);
    id = transport.register((kind, a, b, c, d) => {
      if (cancelled) return;
      switch (kind) {
        case 'more':
          return sendNext();
        case 'response':
          return onResponse(a, b, c, d);
        case 'data':
          return body && body.push(new Uint8Array(a));
        case 'end':
          transport.unregister(id);
          return body && body.close();
        case 'error': {
          transport.unregister(id);
          const error = networkError(b, a, url);
          if (body) body.fail(error);
          else events.error(error);
          return;
        }
        case 'upload':
          return events.upload && events.upload(a, b);
      }
    });
    const flags = (request.credentials === 'omit' ? transport.NO_COOKIES : 0) | (events.upload && bytes && !streamed ? transport.REPORT_UPLOAD : 0) | (streamed ? transport.STREAM_BODY : 0);
    transport.startFetch(id, method, parsed.href, flat, streamed ? null : bytes, flags);

    // The next piece of a streamed body, when the network asks for it.
    function sendNext() {
      const exchange = id;
      bytes.read().then(
        ({ value, done }) => {
          if (cancelled || exchange !== id) return;
          if (done) return transport.sendBody(exchange, null);
          const piece = value instanceof Uint8Array ? value : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
          if (piece.byteLength === 0) return sendNext();
          transport.sendBody(exchange, piece);
        },
        (error) => {
          if (cancelled || exchange !== id) return;
          transport.abort(exchange);
          transport.unregister(exchange);
          events.error(error);
        },
      );
    }

    function onResponse(status, statusText, wireHeaders, finalUrl) {
      const responseHeaders = headersFromWire(wireHeaders);
      if (REDIRECTS.includes(status) && request.redirect !== 'manual' && responseHeaders.has('location')) {
        transport.abort(id);
        transport.unregister(id);
        if (request.redirect === 'error') return events.error(networkError('redirect not allowed', 'redirect', url));
        let location;
        try {
          location = new (urlClasses().URL)(responseHeaders.get('location'), finalUrl || url);
        } catch {
          return events.error(networkError('the redirect location is not a valid URL', 'redirect', url));
        }
        if (location.protocol !== 'http:' && location.protocol !== 'https:') return events.error(networkError('redirect to a scheme other than http or https', 'redirect', url));
        if (++redirects > 20) return events.error(networkError('too many redirects', 'redirect', url));
        if (((status === 301 || status === 302) && method === 'POST') || (status === 303 && method !== 'GET' && method !== 'HEAD')) {
          method = 'GET';
          bytes = null;
          for (const name of ['content-encoding', 'content-language', 'content-location', 'content-type']) headers.delete(name);
        } else if (streamed) {
          return events.error(networkError('a redirect would send a streamed body again', 'redirect', url));
        }
        // To another origin the request goes without the script's credentials: its Authorization,
        // Cookie and Proxy-Authorization headers stay behind (the jar still adds the new host's
        // cookies), and a location that carries a user name or password is refused.
        if (new (urlClasses().URL)(url).origin !== location.origin) {
          if (location.username || location.password) return events.error(networkError('redirect to another origin with credentials in its URL', 'redirect', url));
          for (const name of CREDENTIAL_HEADERS) headers.delete(name);
        }
        url = location.href;
        urlList.push(url);
        return start();
      }
      const nullBody = method === 'HEAD' || NULL_BODY.includes(status);
      if (nullBody) {
        transport.unregister(id);
        transport.abort(id);
      } else {
        body = new NetworkBody(id);
      }
      events.response({ status, statusText, headers: responseHeaders, url: finalUrl || url, urlList, source: body });
    }
  }
  start();
  return (reason) => {
    cancelled = true;
    if (id) {
      transport.abort(id);
      transport.unregister(id);
    }
    return reason;
  };
}

export function fetch(input, init = undefined) {
  let request;
  try {
    request = new Request(input, init);
  } catch (error) {
    return Promise.reject(error);
  }
  const signal = request.signal;
  if (signal.aborted) return Promise.reject(signal.reason);
  const body = bodyState.get(request);
  return new Promise((resolve, reject) => {
    let response = null;
    let source = null;
    let cancel = null;
    let settled = false;
    const stopFollowing = followSignal(signal, (reason) => {
      if (cancel) cancel(reason);
      if (!settled) {
        settled = true;
        reject(reason);
      }
      if (source) source.fail(reason);
    });
    const go = (bytes) => {
      if (signal.aborted) return;
      cancel = runExchange(request, bytes, {
        response(fields) {
          source = fields.source;
          settled = true;
          response = makeResponse({ type: 'basic', url: fields.url, urlList: fields.urlList.slice(), status: fields.status, statusText: fields.statusText, headers: fields.headers }, fields.source);
          if (!fields.source) stopFollowing();
          else {
            const end = () => stopFollowing();
            // Stop following the signal once the body is read to its end.
            const read = fields.source.read.bind(fields.source);
            fields.source.read = () =>
              read().then((result) => {
                if (result.done) end();
                return result;
              });
          }
          resolve(response);
        },
        error(error) {
          stopFollowing();
          if (!settled) {
            settled = true;
            reject(error);
          }
        },
      });
    };
    if (isNullBody(body)) go(null);
    else if (body.bytes && body.stream === null) {
      takeBody(body);
      go(body.bytes);
    } else if (body.stream !== null) {
      // A stream goes out piece by piece, as the network takes it.
      go(takeBody(body));
    } else {
      // A cloned body: read it whole first.
      readAll(takeBody(body)).then(go, (error) => {
        stopFollowing();
        reject(error);
      });
    }
  });
}

// Headers, Request and Response need no network; fetch only where there is one.
Object.assign(globalThis, { Headers, Request, Response });
if (transport.available) globalThis.fetch = fetch;
