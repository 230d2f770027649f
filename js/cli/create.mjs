// `fernwick create <folder>`: a new app from js/templates/app, with its npm packages installed
// from the local cache (the tool's own folder is its only dependency).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { toolRoot } from './paths.mjs';

export class CreateError extends Error {
  fernwick = true;
}

// The template's files and folders, with the app's name in place of __NAME__.
function copyTemplate(from, to, name) {
  for (const entry of readdirSync(from, { withFileTypes: true })) {
    // npm drops files called .gitignore from published folders, so the template keeps it plain.
    const target = join(to, entry.name === 'gitignore' ? '.gitignore' : entry.name);
    if (entry.isDirectory()) {
      mkdirSync(target);
      copyTemplate(join(from, entry.name), target, name);
    } else {
      writeFileSync(target, readFileSync(join(from, entry.name), 'utf8').replaceAll('__NAME__', name));
    }
  }
}

export function create(target, { install = true } = {}) {
  const folder = resolve(target);
  if (existsSync(folder) && readdirSync(folder).length > 0) throw new CreateError(`${folder} exists and is not empty`);
  const slug = basename(folder).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'app';
  const name = slug.split('-').map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
  mkdirSync(folder, { recursive: true });

  copyTemplate(join(toolRoot, 'templates', 'app'), folder, name);
  const pkg = {
    name: slug,
    version: '0.1.0',
    private: true,
    description: `${name}, a Fernwick app`,
    // The app's files are modules: its tests import them in Node as the build reads them.
    type: 'module',
    scripts: { dev: 'fernwick dev', build: 'fernwick build', test: 'fernwick test', package: 'fernwick package' },
    fernwick: {
      name,
      // An id element starts with a letter or "_" (identity.mjs).
      id: `com.example.${slug.replace(/-/g, '_').replace(/^(?=[0-9])/, 'app_')}`,
      summary: 'A Fernwick app',
      entry: 'App.tsx',
      icon: 'icon.svg',
    },
    devDependencies: { fernwick: `file:${toolRoot}` },
  };
  writeFileSync(join(folder, 'package.json'), JSON.stringify(pkg, null, 2) + '\n');

  if (install) {
    // Only a link to the tool's folder: nothing is fetched, so it works offline.
    const npm = spawnSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error'], {
      cwd: folder,
      stdio: 'inherit',
    });
    if (npm.status !== 0) throw new CreateError(`npm install failed in ${folder}`);
  }
  return { folder, name, pkg };
}
