// Node's module hooks for an app's tests (registered by register.mjs): the app's modules resolve
// and read as `fernwick build` bundles them, so a test imports App.tsx as the build does.
//  - `fernwick`, `react`, `react-reconciler` and `scheduler` are the tool's own copies, as the
//    build's aliases make them (one React for the app and the library);
//  - a relative import may leave out its extension or name a folder's index, and a ".js" import
//    may stand for its ".ts" or ".tsx" source;
//  - a package the app does not have comes from the tool's packages, as the build's nodePaths
//    give it;
//  - TypeScript and JSX files are read through esbuild, with the build's JSX settings and an
//    inline source map (`fernwick test` runs Node with --enable-source-maps, so stacks name the
//    author's lines);
//  - an imported image, font, JSON or text file gives what it gives in the bundle (assets.mjs).
import { readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { extname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { moduleInNode } from '../cli/assets.mjs';
import { scriptSyntax } from '../cli/build.mjs';
import { aliases, toolRoot } from '../cli/paths.mjs';

const esbuild = createRequire(import.meta.url)('esbuild');
const toolPackage = pathToFileURL(toolRoot + '/package.json').href;
const toolNames = Object.keys(aliases());
const loaders = { '.ts': 'ts', '.tsx': 'tsx', '.mts': 'ts', '.jsx': 'jsx' };
const sourceExtensions = ['.tsx', '.ts', '.jsx', '.js', '.mjs', '.mts'];

const isBare = (specifier) => !/^(\.{0,2}\/|[a-zA-Z][a-zA-Z0-9+.-]*:)/.test(specifier);
const isFile = (url) => {
  try {
    return statSync(fileURLToPath(url)).isFile();
  } catch {
    return false;
  }
};

// The file a relative import means when it names none itself, as the bundler finds it.
function completed(specifier, parentURL) {
  if (!parentURL || !parentURL.startsWith('file:') || isBare(specifier)) return null;
  const base = new URL(specifier, parentURL);
  const candidates = [];
  const given = extname(base.pathname);
  if (given === '.js' || given === '.jsx' || given === '.mjs') {
    const stem = base.href.slice(0, -given.length);
    candidates.push(stem + '.ts', stem + '.tsx', stem + '.mts');
  }
  for (const extension of sourceExtensions) candidates.push(base.href + extension);
  for (const extension of sourceExtensions) candidates.push(base.href.replace(/\/?$/, '/index') + extension);
  return candidates.find(isFile) || null;
}

export async function resolve(specifier, context, nextResolve) {
  if (toolNames.some((name) => specifier === name || specifier.startsWith(name + '/'))) {
    return nextResolve(specifier, { ...context, parentURL: toolPackage });
  }
  try {
    return await nextResolve(specifier, context);
  } catch (error) {
    if (error.code !== 'ERR_MODULE_NOT_FOUND' && error.code !== 'ERR_UNSUPPORTED_DIR_IMPORT') throw error;
    const file = completed(specifier, context.parentURL);
    if (file) return { url: file, shortCircuit: true };
    if (isBare(specifier)) return nextResolve(specifier, { ...context, parentURL: toolPackage });
    throw error;
  }
}

export async function load(url, context, nextLoad) {
  if (!url.startsWith('file:') || url.includes('/node_modules/') || (context.importAttributes || {}).type) return nextLoad(url, context);
  const file = fileURLToPath(url);
  const loader = loaders[extname(file)];
  if (!loader) {
    const source = moduleInNode(file);
    return source === null ? nextLoad(url, context) : { format: 'module', source, shortCircuit: true };
  }
  const result = await esbuild.transform(readFileSync(file, 'utf8'), {
    ...scriptSyntax,
    loader,
    format: 'esm',
    target: 'node' + process.versions.node,
    sourcefile: file,
    sourcemap: 'inline',
  });
  return { format: 'module', source: result.code, shortCircuit: true };
}
