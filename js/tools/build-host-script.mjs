// Bundles the host's script library (js/host/index.js and what it imports, npm packages
// included) into one script and writes it as a C++ source that the host links in:
//   node build-host-script.mjs <output.cpp>
import { build } from 'esbuild';
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
if (!output) {
  console.error('usage: build-host-script.mjs <output.cpp>');
  process.exit(2);
}

const result = await build({
  entryPoints: [join(here, '..', 'host', 'index.js')],
  bundle: true,
  format: 'iife',
  target: 'safari16',
  // The engine is neither a browser nor Node: packages must not pick their browser variants,
  // which assume the browser's globals (TextEncoder, crypto, ...) are already there.
  platform: 'neutral',
  mainFields: ['module', 'main'],
  write: false,
  legalComments: 'inline',
  logLevel: 'error',
});
const script = result.outputFiles[0].text;

// A raw string literal whose delimiter does not occur in the script.
let delimiter = 'FWJS';
while (script.includes(')' + delimiter + '"')) delimiter += 'X';
const cpp = `// Generated from js/host/ by js/tools/build-host-script.mjs. Do not edit.
#include <cstddef>
namespace fernwick::host {
extern char const hostScript[];
extern std::size_t const hostScriptSize;
char const hostScript[] = R"${delimiter}(${script})${delimiter}";
std::size_t const hostScriptSize = sizeof(hostScript) - 1;
}
`;
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, cpp);
