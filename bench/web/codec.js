// TextEncoder/TextDecoder and atob/btoa on 100 MB, the same script in Node and in Fernwick's
// runtime (bench/web/CodecBench.cpp). Each figure is the best of three rounds, in milliseconds.
function runCodecBench() {
  var size = 100 * 1024 * 1024;
  function flat(text) {
    // Read every character once so that both engines hold the text flat before timing.
    var sum = 0;
    for (var i = 0; i < text.length; i += 4096) sum += text.charCodeAt(i);
    return sum >= 0 ? text : '';
  }
  function best(work) {
    var fastest = Infinity;
    var result;
    for (var round = 0; round < 3; round++) {
      result = undefined;
      var start = performance.now();
      result = work();
      fastest = Math.min(fastest, performance.now() - start);
    }
    return { ms: fastest, result: result };
  }
  var ascii = flat('The quick brown fox jumps over the lazy dog. 0123456789\n'.repeat(Math.ceil(size / 56)).slice(0, size));
  var mixed = flat('Grüße aus Köln — 東京 😀 naïve café; '.repeat(Math.ceil(size / 36)).slice(0, size));
  var binary = '';
  var bytes = [];
  for (var b = 0; b < 4096; b++) bytes.push(String.fromCharCode((b * 131 + 7) & 255));
  binary = flat(bytes.join('').repeat(size / 4096));

  var encoder = new TextEncoder();
  var decoder = new TextDecoder();
  var out = {};
  var encodedAscii = best(function () { return encoder.encode(ascii); });
  out['encode ASCII'] = encodedAscii.ms;
  out['decode ASCII'] = best(function () { return decoder.decode(encodedAscii.result); }).ms;
  var encodedMixed = best(function () { return encoder.encode(mixed); });
  out['encode mixed'] = encodedMixed.ms;
  var decodedMixed = best(function () { return decoder.decode(encodedMixed.result); });
  out['decode mixed'] = decodedMixed.ms;
  var base64 = best(function () { return btoa(binary); });
  out['btoa'] = base64.ms;
  var back = best(function () { return atob(base64.result); });
  out['atob'] = back.ms;
  if (decodedMixed.result !== mixed || back.result !== binary || encodedAscii.result.length !== size) throw new Error('a round trip changed the text');
  return out;
}

if (typeof process !== 'undefined' && typeof process.versions === 'object' && process.versions.node) {
  console.log(JSON.stringify(runCodecBench()));
}
