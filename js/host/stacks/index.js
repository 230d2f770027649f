// Stacks that point at the author's code: frames in the bundle (main.jsbundle:line:column) are
// mapped through the bundle's source map to the author's file, line and column. The map is read
// from beside the bundle on the first error that needs it; without one, stacks stay as they are.
//
//   __fernwickMapStack(stackText) → the same text with bundle frames mapped
//
// The log (uncaught errors, console output of errors, reportError) and the error screen use it.
// The source-map reader loads with the first stack that has a bundle frame to map.
(function (global) {
  var native = global.__fernwickNative;
  var bundleName = 'main.jsbundle';
  var map; // undefined: not read yet; null: there is none or it is unusable
  var reader; // the source-map package, once a map is read

  function sourceMap() {
    if (map === undefined) {
      map = null;
      try {
        var text = native.bundleSourceMap();
        if (typeof text === 'string' && text) {
          reader = require('@jridgewell/trace-mapping');
          // A `fernwick dev` bundle's map is an index map, one section a part; others are plain.
          map = new reader.FlattenMap(text);
        }
      } catch (e) {
        native.log('The bundle\'s source map cannot be read: ' + e);
      }
    }
    return map;
  }

  // One frame as the engine writes it: "name@url:line:column", or "url:line:column" for global code.
  var framePattern = /^(.*@)?(.+):(\d+):(\d+)$/;

  function mapFrame(line) {
    var frame = framePattern.exec(line);
    if (!frame) return line;
    var url = frame[2];
    if (url !== bundleName && url.slice(-bundleName.length - 1) !== '/' + bundleName) return line;
    var traced = sourceMap();
    if (!traced) return line;
    // The engine counts lines and columns from 1; source maps count columns from 0.
    var position = reader.originalPositionFor(traced, { line: Number(frame[3]), column: Math.max(0, Number(frame[4]) - 1) });
    if (position.source === null) return line;
    var name = frame[1] || '';
    if (position.name && (!name || name === 'global code@')) name = position.name + '@';
    return name + position.source + ':' + position.line + ':' + (position.column + 1);
  }

  function mapStack(stack) {
    if (typeof stack !== 'string' || stack.indexOf(bundleName) < 0) return stack;
    return stack.split('\n').map(mapFrame).join('\n');
  }

  global.__fernwickMapStack = mapStack;
})(globalThis);
