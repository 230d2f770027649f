// Bundles the host's script library (js/host/index.js and what it imports, npm packages
// included) into one script and writes it as a C++ source that the host links in:
//   node build-host-script.mjs <output.cpp>
//
// Every runtime runs the library before the bundle, so its size is paid at each start: the engine
// converts and scans all of its text before the first line runs. The large pieces that only some
// scripts need are therefore kept out of it, as parts: each part's text is linked in beside the
// library and read by the engine only when the library first requires it, through
// __fernwickNative.hostPart(name). A part is either a whole package that shares no state with the
// rest of the library, or a JSON data file.
import { build } from 'esbuild';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
if (!output) {
  console.error('usage: build-host-script.mjs <output.cpp>');
  process.exit(2);
}

// name: what hostPart() is asked for. A package part is found by the specifier the library
// requires it with; a data part by the path of the JSON file it replaces.
const parts = [
  // URL and URLSearchParams with IDNA host processing (whatwg-url, tr46's tables).
  { name: 'url', package: 'whatwg-url' },
  // ReadableStream, WritableStream, TransformStream and the rest of the WHATWG Streams.
  { name: 'streams', package: 'web-streams-polyfill' },
  // The source-map reader that maps error stacks; needed on the first error only.
  { name: 'source-maps', package: '@jridgewell/trace-mapping' },
  // The tables of the multi-byte text encodings (Shift_JIS, GBK, Big5, EUC-KR, ...).
  { name: 'multi-byte-tables', json: /[\\/]@exodus[\\/]bytes[\\/]fallback[\\/]multi-byte\.encodings\.json$/ },
];

// Faults of pinned packages, mended in the text the bundle takes from them. Each names the file
// and the exact text it replaces; the build fails when the text is not there once (a new version
// of the package then has to be looked at again).
const mends = [
  {
    // whatwg-url 16.0.1 percent-encodes the user info by counting code points but reading code
    // units, so the character after an astral one became U+FFFD and the last ones were lost
    // ("http://\u{1F600}x@host/" gave "%F0%9F%98%80%EF%BF%BD"). Its versions that mend this also
    // take up the URL Standard's later acceptance of any ASCII domain ("http://xn--/").
    file: /[\\/]whatwg-url[\\/]lib[\\/]url-state-machine\.js$/,
    text: 'const len = countSymbols(this.buffer);\n    for (let pointer = 0; pointer < len; ++pointer) {\n      const codePoint = this.buffer.codePointAt(pointer);',
    mended: 'for (const symbol of this.buffer) {\n      const codePoint = symbol.codePointAt(0);',
  },
];

const mendsPlugin = {
  name: 'mends',
  setup(builder) {
    for (const mend of mends) {
      builder.onLoad({ filter: mend.file }, (args) => {
        const text = readFileSync(args.path, 'utf8');
        const parts = text.split(mend.text);
        if (parts.length !== 2) throw new Error(`${args.path}: the text to mend is not there once`);
        return { contents: parts.join(mend.mended), loader: 'js' };
      });
    }
  },
};

const common = {
  bundle: true,
  plugins: [mendsPlugin],
  target: 'safari16',
  // The engine is neither a browser nor Node: packages must not pick their browser variants,
  // which assume the browser's globals (TextEncoder, crypto, ...) are already there.
  platform: 'neutral',
  mainFields: ['module', 'main'],
  write: false,
  legalComments: 'inline',
  // Less text for the engine to scan at every start; names are kept, since scripts see the
  // classes' names (TextDecoder.name, an error's constructor) and stacks show the functions'.
  minify: true,
  keepNames: true,
  logLevel: 'error',
};

// In the library, a part is a module whose exports are what hostPart() answers.
const partsPlugin = {
  name: 'host-parts',
  setup(builder) {
    for (const part of parts) {
      if (part.package) {
        const filter = new RegExp(`^${part.package.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}$`);
        builder.onResolve({ filter }, () => ({ path: part.name, namespace: 'host-part' }));
      } else {
        builder.onResolve({ filter: /\.json$/ }, async (args) => {
          if (args.pluginData?.hostPart) return undefined;
          const resolved = await builder.resolve(args.path, {
            resolveDir: args.resolveDir, kind: args.kind, importer: args.importer, pluginData: { hostPart: true },
          });
          if (resolved.errors.length || !part.json.test(resolved.path)) return undefined;
          part.path = resolved.path;
          return { path: part.name, namespace: 'host-part' };
        });
      }
    }
    builder.onLoad({ filter: /.*/, namespace: 'host-part' }, (args) => ({
      contents: `module.exports = __fernwickNative.hostPart(${JSON.stringify(args.path)});`,
      loader: 'js',
    }));
  },
};

const library = await build({
  ...common,
  entryPoints: [join(here, '..', 'host', 'index.js')],
  format: 'iife',
  plugins: [partsPlugin, mendsPlugin],
});

// A package part is one script whose value is the package's exports.
async function packagePart(part) {
  const result = await build({
    ...common,
    stdin: { contents: `module.exports = require(${JSON.stringify(part.package)});`, resolveDir: join(here, '..') },
    format: 'cjs',
  });
  return `(function(){var module={exports:{}},exports=module.exports;${result.outputFiles[0].text}\nreturn module.exports;})()`;
}

// A data part is the JSON file the library's build found for it, without its white space.
function dataPart(part) {
  if (!part.path) throw new Error(`the library does not load the data of the part ${part.name}`);
  return JSON.stringify(JSON.parse(readFileSync(part.path, 'utf8')));
}

const partTexts = [];
for (const part of parts) {
  partTexts.push({ name: part.name, json: !!part.json, text: part.package ? await packagePart(part) : dataPart(part) });
}

// A raw string literal whose delimiter does not occur in the text.
function literal(text) {
  let delimiter = 'FWJS';
  while (text.includes(')' + delimiter + '"')) delimiter += 'X';
  return `R"${delimiter}(${text})${delimiter}"`;
}

const cpp = `// Generated from js/host/ by js/tools/build-host-script.mjs. Do not edit.
#include "host/HostScript.h"
namespace fernwick::host {
namespace {
char const library[] = ${literal(library.outputFiles[0].text)};
${partTexts.map((part, i) => `char const part${i}[] = ${literal(part.text)};`).join('\n')}
HostScriptPart const partList[] = {
${partTexts.map((part, i) => `    { ${JSON.stringify(part.name)}, { part${i}, sizeof(part${i}) - 1 }, ${part.json} },`).join('\n')}
};
}
std::string_view const hostScript { library, sizeof(library) - 1 };
std::span<HostScriptPart const> const hostScriptParts { partList };
}
`;
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, cpp);
