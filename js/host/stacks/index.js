// Stacks that point at the author's code: frames in the bundle (main.jsbundle:line:column) are
// mapped through the bundle's source map to the author's file, line and column. The map is read
// from beside the bundle on the first error that needs it; without one, stacks stay as they are.
//
//   __fernwickMapStack(stackText) → the same text with bundle frames mapped
//   __fernwickMapStack.addSourceMap(url, mapText)
//                                 → frames of a script run later under that name (the updates
//                                   that `fernwick dev` runs in the running app) are mapped too
//
// The log (uncaught errors, console output of errors, reportError) and the error screen use it.
// The source-map reader loads with the first stack that has a frame to map.
(function (global) {
  var native = global.__fernwickNative;
  var bundleName = 'main.jsbundle';
  // url → the map's text until a frame needs it, then the parsed map; null when it is unusable.
  // The bundle's own is read when a frame first needs it.
  var maps = Object.create(null);
  var reader; // the source-map package, once a map is read
  var added = false; // whether any script besides the bundle has a map

  function sourceMap(url) {
    if (url === bundleName && !(url in maps)) {
      maps[url] = null;
      try {
        maps[url] = native.bundleSourceMap() || null;
      } catch (e) {
        native.log('The bundle\'s source map cannot be read: ' + e);
      }
    }
    var map = maps[url];
    if (typeof map === 'string') {
      maps[url] = null;
      try {
        reader = reader || require('@jridgewell/trace-mapping');
        // A `fernwick dev` bundle's map is an index map, one section a part; others are plain.
        maps[url] = new reader.FlattenMap(map);
      } catch (e) {
        native.log('The source map of ' + url + ' cannot be read: ' + e);
      }
    }
    return maps[url] || null;
  }

  // The script a frame's url names: the bundle (by its file name, wherever it lies) or a script
  // whose map was added.
  function scriptOf(url) {
    if (url === bundleName || url.slice(-bundleName.length - 1) === '/' + bundleName) return bundleName;
    return url !== bundleName && url in maps ? url : null;
  }

  // One frame as the engine writes it: "name@url:line:column", or "url:line:column" for global code.
  var framePattern = /^(.*@)?(.+):(\d+):(\d+)$/;

  function mapFrame(line) {
    var frame = framePattern.exec(line);
    if (!frame) return line;
    var script = scriptOf(frame[2]);
    var traced = script && sourceMap(script);
    if (!traced) return line;
    // The engine counts lines and columns from 1; source maps count columns from 0.
    var position = reader.originalPositionFor(traced, { line: Number(frame[3]), column: Math.max(0, Number(frame[4]) - 1) });
    if (position.source === null) return line;
    var name = frame[1] || '';
    if (position.name && (!name || name === 'global code@')) name = position.name + '@';
    return name + position.source + ':' + position.line + ':' + (position.column + 1);
  }

  function mapStack(stack) {
    if (typeof stack !== 'string' || (!added && stack.indexOf(bundleName) < 0)) return stack;
    return stack.split('\n').map(mapFrame).join('\n');
  }

  mapStack.addSourceMap = function (url, text) {
    if (typeof url !== 'string' || url === bundleName || typeof text !== 'string') return;
    maps[url] = text;
    added = true;
  };

  global.__fernwickMapStack = mapStack;
})(globalThis);
