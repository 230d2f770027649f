// The script-side core of the host: console, timers, queueMicrotask, the packer that turns
// arguments into one JSON text for native calls, and view event dispatch, on top of the native
// entry points in __fernwickNative. Timer callbacks stay in the script; the native side only
// keeps ids and due times.
(function (global) {
  var native = global.__fernwickNative;
  // Bundle frames mapped to the author's sources (stacks/index.js, installed after this file).
  function mapStack(stack) {
    return typeof global.__fernwickMapStack === 'function' ? global.__fernwickMapStack(stack) : stack;
  }
  // A structure too deep for JSON.stringify (it throws RangeError) prints its first levels; each
  // array or object below them prints as "[Array]" or "[Object]".
  var printedDepth = 64;
  function truncatedJson(value) {
    var depths = new WeakMap();
    return JSON.stringify(value, function (key, member) {
      if (member === null || typeof member !== 'object') return member;
      var depth = (depths.get(this) || 0) + 1;
      if (depth > printedDepth) return Array.isArray(member) ? '[Array]' : '[Object]';
      depths.set(member, depth);
      return member;
    });
  }
  function plainText(value) {
    try {
      return String(value);
    } catch (e) {
      return Object.prototype.toString.call(value);
    }
  }
  function format(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return String(value) + (value.stack ? '\n' + mapStack(value.stack) : '');
    var text;
    try {
      text = JSON.stringify(value);
    } catch (e) {
      if (!(e instanceof RangeError)) return plainText(value);
      try {
        text = truncatedJson(value);
      } catch (again) {
        return plainText(value);
      }
    }
    return text === undefined ? plainText(value) : text;
  }
  // The log's levels by number (platform/Log.h): console.debug is for verbose output only, as a
  // browser's console hides it by default.
  var TRACE = 0, NOTICE = 2, WARNING = 3, ERROR = 4;
  var consoleObject = {};
  [['log', NOTICE], ['info', NOTICE], ['warn', WARNING], ['error', ERROR], ['debug', TRACE], ['trace', NOTICE]]
    .forEach(function (entry) {
      var level = entry[1];
      consoleObject[entry[0]] = function () {
        native.log(Array.prototype.map.call(arguments, format).join(' '), level);
      };
    });
  global.console = consoleObject;

  function report(error) {
    native.log('Uncaught error: ' + format(error), ERROR);
  }
  global.reportError = report;

  var timers = new Map();
  var nextTimer = 1;
  function schedule(callback, delay, args, repeat) {
    if (typeof callback !== 'function') throw new TypeError('The callback must be a function');
    var id = nextTimer++;
    // The delay is a Web IDL long: wrapped to 32 bits, so 2 ** 32 is 0 and fires at once.
    var ms = Math.max(0, Number(delay) | 0);
    timers.set(id, { callback: callback, args: args, repeat: repeat });
    native.setTimer(id, ms, repeat);
    return id;
  }
  function clear(id) {
    if (timers.delete(id)) native.clearTimer(id);
  }
  global.setTimeout = function (callback, delay) {
    return schedule(callback, delay, Array.prototype.slice.call(arguments, 2), false);
  };
  global.setInterval = function (callback, delay) {
    return schedule(callback, delay, Array.prototype.slice.call(arguments, 2), true);
  };
  global.clearTimeout = clear;
  global.clearInterval = clear;
  global.__fernwickFireTimer = function (id) {
    var timer = timers.get(id);
    if (!timer) return;
    if (!timer.repeat) timers.delete(id);
    try {
      timer.callback.apply(undefined, timer.args);
    } catch (e) {
      report(e);
    }
  };
  // Through the engine's own `then`, as it is now: a script that patches Promise.prototype.then
  // later must not change how microtasks are queued.
  var then = Promise.prototype.then;
  var resolved = Promise.resolve();
  global.queueMicrotask = function (callback) {
    if (typeof callback !== 'function') throw new TypeError('The callback must be a function');
    then.call(resolved, function () {
      try {
        callback();
      } catch (e) {
        report(e);
      }
    });
  };
  // Arguments cross to native code as one JSON text (see host/Json.h): one native pass
  // instead of an engine call for every property. Strings that begin with U+0000 mark what JSON
  // cannot say, so undefined, functions, NaN, the infinities and -0 arrive as they are.
  var stringify = JSON.stringify;
  function packReplacer(key, value) {
    switch (typeof value) {
    case 'object':
    case 'boolean':
      return value;
    case 'string':
      return value.charCodeAt(0) === 0 ? '\u0000s' + value : value;
    case 'number':
      if (value - value === 0 && (value !== 0 || 1 / value > 0)) return value;
      return '\u0000n' + (value === 0 ? '-0' : String(value));
    default:
      return '\u0000u';
    }
  }
  // Whether a value holds anything that needs a marker (or a toJSON() whose result might):
  // most values hold none, and JSON.stringify without a replacer is about twice as fast.
  var keysOf = Object.keys;
  var isArray = Array.isArray;
  function needsMarkers(value, depth) {
    switch (typeof value) {
    case 'string':
      return value.charCodeAt(0) === 0;
    case 'number':
      return !(value - value === 0 && (value !== 0 || 1 / value > 0));
    case 'boolean':
      return false;
    case 'object':
      if (value === null) return false;
      if (depth > 64 || typeof value.toJSON === 'function') return true;
      if (isArray(value)) {
        for (var i = 0, n = value.length; i < n; i++) if (needsMarkers(value[i], depth + 1)) return true;
        return false;
      }
      var keys = keysOf(value);
      for (var k = 0; k < keys.length; k++) if (needsMarkers(value[keys[k]], depth + 1)) return true;
      return false;
    default:
      return true;
    }
  }
  native.pack = function (value) {
    return needsMarkers(value, 0) ? stringify(value, packReplacer) : stringify(value);
  };
})(globalThis);
