// `fernwick build`: the app's TypeScript, JSX and npm packages into one main.jsbundle with its
// source map, through esbuild; a type check by the TypeScript compiler beside it.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { assetNames, assetOutputs, assetsPlugin, removeStaleAssets, textLoaders } from './assets.mjs';
import { readIdentity, writeInfo } from './identity.mjs';
import { aliases, modulesFolder, toolRoot } from './paths.mjs';

// esbuild loaded as the CommonJS package it is: importing it as a module first scans its whole
// source for named exports, a good part of a small build's time.
const esbuild = createRequire(import.meta.url)('esbuild');

// The engine's language level: what the script host's JavaScriptCore runs without help.
export const engineTarget = 'safari16';

// How the app's script is read: JSX with React's automatic runtime, as TypeScript's "react-jsx".
// The tests read it the same way (testing/hooks.mjs).
export const scriptSyntax = { jsx: 'automatic', jsxImportSource: 'react' };

export class BuildError extends Error {
  fernwick = true;
}

// The app's settings: package.json's "fernwick" member, with defaults, and the app's identity
// (identity.mjs; null when it declares no id). `warnings` holds text for the author.
export function readProject(folder) {
  const file = join(folder, 'package.json');
  const pkg = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
  const own = pkg.fernwick || {};
  const warnings = [];
  const identity = readIdentity(folder, pkg, warnings);
  let entry = own.entry;
  if (!entry) entry = ['App.tsx', 'src/App.tsx', 'index.tsx', 'App.jsx', 'index.js'].find((name) => existsSync(join(folder, name)));
  return {
    folder,
    pkg,
    entry: entry && resolve(folder, entry),
    name: own.name || pkg.productName || pkg.name || 'app',
    out: resolve(folder, own.out || 'build'),
    identity,
    warnings,
  };
}

export function esbuildOptions({ entry, out, release, folder }) {
  return {
    entryPoints: [entry],
    absWorkingDir: folder,
    outfile: join(out, 'main.jsbundle'),
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: engineTarget,
    ...scriptSyntax,
    alias: aliases(),
    nodePaths: [modulesFolder],
    // Imported images and fonts are copied beside the bundle; text and JSON go inside it.
    plugins: [assetsPlugin()],
    assetNames,
    loader: textLoaders,
    define: { 'process.env.NODE_ENV': JSON.stringify(release ? 'production' : 'development') },
    minify: !!release,
    sourcemap: 'linked',
    // A released map names files and lines but does not carry the sources themselves.
    sourcesContent: !release,
    legalComments: release ? 'none' : 'inline',
    logLevel: 'silent',
    write: false,
  };
}

// esbuild's messages as "file:line:column: error: text" with the line shown.
export async function formatMessages(messages, kind) {
  const lines = await esbuild.formatMessages(messages, { kind, color: false });
  return lines.join('');
}

// Names the sources in the map relative to the app's folder (App.tsx, not ../App.tsx), so the
// stacks the host maps read like the author's own paths.
export function relocateSources(sources, out, folder) {
  return sources.map((source) => {
    const path = relative(folder, resolve(out, source));
    return path.startsWith('..' + '/') ? relative(dirname(toolRoot), resolve(out, source)) : path;
  });
}

// The end of the JSON array that starts at text[start] ('['), strings and nesting respected.
function arrayEnd(text, start) {
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      for (i++; text[i] !== '"'; i++) if (text[i] === '\\') i++;
    } else if (c === '[') depth++;
    else if (c === ']' && --depth === 0) return i + 1;
  }
  throw new Error('source map: unterminated array');
}

// The map's text with its "sources" relocated. Only that array is parsed and rewritten: the
// sources' contents (most of a development map) are copied through untouched, which keeps a
// build close to esbuild's own time.
export function rewriteMapText(text, out, folder) {
  const key = text.indexOf('"sources"');
  const open = key < 0 ? -1 : text.indexOf('[', key);
  if (open < 0) return text;
  const close = arrayEnd(text, open);
  const sources = relocateSources(JSON.parse(text.slice(open, close)), out, folder);
  return text.slice(0, open) + JSON.stringify(sources) + text.slice(close);
}

// Writes what esbuild built in memory (`write: false`): the bundle as it is, its map with the
// sources relocated, the imported files copied under assets/.
export function writeOutputs(result, out, folder) {
  const folders = new Set();
  for (const file of result.outputFiles) {
    const where = dirname(file.path);
    if (!folders.has(where)) {
      mkdirSync(where, { recursive: true });
      folders.add(where);
    }
    if (file.path.endsWith('.map')) writeFileSync(file.path, rewriteMapText(file.text, out, folder));
    else writeFileSync(file.path, file.contents);
  }
}

// Runs `tsc --noEmit` on the app's tsconfig.json; resolves with the compiler's output and
// whether it passed.
export function typeCheck(folder) {
  const tsc = join(modulesFolder, 'typescript', 'bin', 'tsc');
  return new Promise((resolvePromise) => {
    const child = spawn(process.execPath, [tsc, '--noEmit', '--pretty', 'false', '-p', folder], {
      cwd: folder,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('close', (code) => resolvePromise({ ok: code === 0, output }));
  });
}

export async function build({ folder, entry, out, release = false, typecheck = true }) {
  const project = readProject(folder);
  entry = entry ? resolve(folder, entry) : project.entry;
  out = out ? resolve(folder, out) : project.out;
  if (!entry || !existsSync(entry)) throw new BuildError(`No entry file: set "fernwick": {"entry": …} in package.json or add App.tsx (${folder})`);
  mkdirSync(out, { recursive: true });
  const checking = typecheck && existsSync(join(folder, 'tsconfig.json')) ? typeCheck(folder) : null;
  let result;
  try {
    result = await esbuild.build(esbuildOptions({ entry, out, release, folder }));
  } catch (error) {
    if (checking) await checking;
    throw new BuildError(error.errors ? await formatMessages(error.errors, 'error') : String(error));
  }
  writeOutputs(result, out, folder);
  const assets = assetOutputs(result, out);
  removeStaleAssets(out, assets);
  writeInfo(folder, out, project.identity);
  const warnings = project.warnings.join('') + (result.warnings.length ? await formatMessages(result.warnings, 'warning') : '');
  if (checking) {
    const checked = await checking;
    if (!checked.ok) throw new BuildError('Type check failed (tsc --noEmit; --no-typecheck skips it):\n' + checked.output);
  }
  return { out, bundle: join(out, 'main.jsbundle'), assets, warnings };
}
