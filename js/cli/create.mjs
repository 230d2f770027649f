// `fernwick create <folder>`: a new app from js/templates/app, with its npm packages installed
// from the local cache (the tool's own folder is its only dependency).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { toolRoot } from './paths.mjs';

export class CreateError extends Error {
  fernwick = true;
}

export function create(target, { install = true } = {}) {
  const folder = resolve(target);
  if (existsSync(folder) && readdirSync(folder).length > 0) throw new CreateError(`${folder} exists and is not empty`);
  const slug = basename(folder).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'app';
  const name = slug.split('-').map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
  mkdirSync(folder, { recursive: true });

  const template = join(toolRoot, 'templates', 'app');
  for (const file of readdirSync(template)) {
    const text = readFileSync(join(template, file), 'utf8').replaceAll('__NAME__', name);
    // npm drops files called .gitignore from published folders, so the template keeps it plain.
    writeFileSync(join(folder, file === 'gitignore' ? '.gitignore' : file), text);
  }
  const pkg = {
    name: slug,
    version: '0.1.0',
    private: true,
    description: `${name}, a Fernwick app`,
    scripts: { dev: 'fernwick dev', build: 'fernwick build', package: 'fernwick package' },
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
