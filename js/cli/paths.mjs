// Where the tool finds its own parts: the script library a bundle imports as `fernwick`, the
// single copy of React every bundle uses, the type declarations, the templates and the Fernwick
// executables.
import { existsSync, realpathSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const toolRoot = resolve(dirname(realpathSync(fileURLToPath(import.meta.url))), '..');
export const modulesFolder = join(toolRoot, 'node_modules');

// The folders of an app that hold none of its own files: its packages, and what the build and
// the packaging write.
export const generatedFolders = new Set(['node_modules', 'build', 'dist']);

// The library's entry: the components, the renderer and the services of js/lib.
export function libraryEntry() {
  return join(toolRoot, 'lib', 'index.js');
}

// Import paths that must resolve to the tool's own copies, whatever the app installed: two
// copies of React in one bundle break hooks.
export function aliases() {
  const table = { fernwick: libraryEntry() };
  for (const name of ['react', 'react-reconciler', 'scheduler']) {
    const folder = join(modulesFolder, name);
    if (existsSync(folder)) table[name] = folder;
  }
  return table;
}

// A Fernwick executable: FERNWICK_BUILD names the build folder of the Fernwick tree, else the
// tool's own tree's build/ folder, else the PATH.
export function executable(name) {
  const folders = [];
  if (process.env.FERNWICK_BUILD) folders.push(resolve(process.env.FERNWICK_BUILD));
  folders.push(join(toolRoot, '..', 'build'));
  for (const folder of folders) {
    const file = join(folder, name);
    if (existsSync(file)) return file;
  }
  for (const folder of (process.env.PATH || '').split(':')) {
    if (folder && existsSync(join(folder, name))) return join(folder, name);
  }
  return null;
}
