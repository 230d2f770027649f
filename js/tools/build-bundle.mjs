// Bundles a script app (JSX, npm packages, the `fernwick` library) into one script for the host,
// with a source map beside it:
//   node build-bundle.mjs <entry.jsx> <out/main.jsbundle> [--development]
// and, for tests whose apps are plain scripts, the library alone as globals (Fernwick.* with
// React's hooks and Fernwick.h = React.createElement):
//   node build-bundle.mjs --library <out/fernwick-library.js>
import { build } from 'esbuild';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const js = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const development = args.includes('--development');
const library = args.includes('--library');
const [entry, output] = library ? [null, args[args.indexOf('--library') + 1]] : args.filter((a) => !a.startsWith('--'));
if (!output) {
  console.error('usage: build-bundle.mjs <entry> <output> [--development] | --library <output>');
  process.exit(2);
}

const libraryEntry = `
import * as React from 'react';
import * as Fernwick from 'fernwick';
globalThis.React = React;
globalThis.Fernwick = Object.assign({ h: React.createElement }, React, Fernwick);
`;

const result = await build({
  ...(library
    ? { stdin: { contents: libraryEntry, resolveDir: js, sourcefile: 'fernwick-library.js' } }
    : { entryPoints: [resolve(entry)] }),
  outfile: resolve(output),
  bundle: true,
  format: 'iife',
  target: 'safari16',
  jsx: 'automatic',
  alias: { fernwick: join(js, 'lib', 'index.js') },
  nodePaths: [join(js, 'node_modules')],
  define: { 'process.env.NODE_ENV': development ? '"development"' : '"production"' },
  minifySyntax: !development,
  minifyWhitespace: !development,
  sourcemap: library ? false : 'linked',
  legalComments: 'none',
  logLevel: 'error',
  metafile: false,
});
if (result.errors.length) process.exit(1);
