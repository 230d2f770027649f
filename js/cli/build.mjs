// `fernwick build`: the app's TypeScript, JSX and npm packages into one main.jsbundle with its
// source map, through esbuild; a type check by the TypeScript compiler beside it.
import * as esbuild from 'esbuild';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { aliases, modulesFolder, toolRoot } from './paths.mjs';

// The engine's language level: what the script host's JavaScriptCore runs without help.
export const engineTarget = 'safari16';

export class BuildError extends Error {
  fernwick = true;
}

// The app's settings: package.json's "fernwick" member, with defaults.
export function readProject(folder) {
  const file = join(folder, 'package.json');
  const pkg = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
  const own = pkg.fernwick || {};
  let entry = own.entry;
  if (!entry) entry = ['App.tsx', 'src/App.tsx', 'index.tsx', 'App.jsx', 'index.js'].find((name) => existsSync(join(folder, name)));
  return {
    folder,
    pkg,
    entry: entry && resolve(folder, entry),
    name: own.name || pkg.productName || pkg.name || 'app',
    out: resolve(folder, own.out || 'build'),
  };
}

// Builds the older library's file as a module that leaves its global in place (see compat/).
const compatPlugin = {
  name: 'fernwick-compat',
  setup(build) {
    build.onLoad({ filter: /[\\/]lib[\\/]fernwick\.js$/ }, (args) => ({
      contents: readFileSync(args.path, 'utf8') + '\nglobalThis.Fernwick = Fernwick;\n',
      loader: 'js',
    }));
  },
};

export function esbuildOptions({ entry, out, release, folder }) {
  return {
    entryPoints: [entry],
    absWorkingDir: folder,
    outfile: join(out, 'main.jsbundle'),
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: engineTarget,
    jsx: 'automatic',
    jsxImportSource: 'react',
    alias: aliases(),
    nodePaths: [modulesFolder],
    define: { 'process.env.NODE_ENV': JSON.stringify(release ? 'production' : 'development') },
    minify: !!release,
    sourcemap: 'linked',
    // A released map names files and lines but does not carry the sources themselves.
    sourcesContent: !release,
    legalComments: release ? 'none' : 'inline',
    logLevel: 'silent',
    plugins: [compatPlugin],
  };
}

// esbuild's messages as "file:line:column: error: text" with the line shown.
export async function formatMessages(messages, kind) {
  const lines = await esbuild.formatMessages(messages, { kind, color: false });
  return lines.join('');
}

// Names the sources in the map relative to the app's folder (App.tsx, not ../App.tsx), so the
// stacks the host maps read like the author's own paths.
export function rewriteMap(out, folder) {
  const file = join(out, 'main.jsbundle.map');
  const map = JSON.parse(readFileSync(file, 'utf8'));
  map.sources = map.sources.map((source) => {
    const path = relative(folder, resolve(out, source));
    return path.startsWith('..' + '/') ? relative(dirname(toolRoot), resolve(out, source)) : path;
  });
  writeFileSync(file, JSON.stringify(map));
}

// Copies Info.json beside the bundle: the application reads it from its resource folder.
export function copyInfo(folder, out) {
  const info = join(folder, 'Info.json');
  if (existsSync(info)) copyFileSync(info, join(out, 'Info.json'));
  else writeFileSync(join(out, 'Info.json'), '{}\n');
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
  rewriteMap(out, folder);
  copyInfo(folder, out);
  const warnings = result.warnings.length ? await formatMessages(result.warnings, 'warning') : '';
  if (checking) {
    const checked = await checking;
    if (!checked.ok) throw new BuildError('Type check failed (tsc --noEmit; --no-typecheck skips it):\n' + checked.output);
  }
  return { out, bundle: join(out, 'main.jsbundle'), warnings };
}
