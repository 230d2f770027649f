// `fernwick dev`: builds the app, opens it with the developer entry point (fernwick-dev), and on
// every save rebuilds and has the running window reload the script. A failed build shows its
// message over the window; the last good screen stays. The window is the app itself, with its id
// and its data (named at start), so it never runs beside the installed app: when that one runs,
// fernwick-dev says so ("busy") and ends without opening the data.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, statSync, watch } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { esbuildOptions, formatMessages, readProject, typeCheck, writeOutputs } from './build.mjs';
import { writeInfo } from './identity.mjs';
import { executable } from './paths.mjs';

// esbuild loaded as the CommonJS package it is: importing it as a module first scans its whole
// source for named exports, a good part of a small build's time.
const esbuild = createRequire(import.meta.url)('esbuild');

const ignored = new Set(['node_modules', 'build', 'dist']);

// A closed terminal or pipe ends the output, not the tool.
process.stdout.on('error', () => {});

function say(line) {
  process.stdout.write(`fernwick dev: ${line}\n`);
}

// Watches every folder of the tree (but node_modules, build output and hidden ones) for changes
// to the files in it. Folders rather than files: editors that save by writing a new file and
// renaming it over the old one replace the file a file watch would follow.
function watchTree(root, onChange) {
  const watched = new Map();
  const add = (folder) => {
    if (watched.has(folder)) return;
    let watcher;
    try {
      watcher = watch(folder, (event, name) => {
        if (!name) return;
        const path = join(folder, name);
        if (event === 'rename' && !ignored.has(name) && !name.startsWith('.')) {
          try {
            if (statSync(path).isDirectory()) add(path);
          } catch {
            // gone again
          }
        }
        onChange(path);
      });
    } catch {
      return;
    }
    watcher.on('error', () => {
      watcher.close();
      watched.delete(folder);
    });
    watched.set(folder, watcher);
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (entry.isDirectory() && !ignored.has(entry.name) && !entry.name.startsWith('.')) add(join(folder, entry.name));
    }
  };
  add(root);
}

export async function dev({ folder, entry, out, typecheck = true }) {
  const project = readProject(folder);
  entry = entry ? join(folder, entry) : project.entry;
  out = out ? join(folder, out) : join(project.out, 'dev');
  mkdirSync(out, { recursive: true });
  const app = executable('fernwick-dev');
  if (!app) throw new Error('fernwick-dev was not found: build Fernwick (make build) or set FERNWICK_BUILD to its build folder');

  for (const warning of project.warnings) process.stderr.write(warning);
  const context = await esbuild.context(esbuildOptions({ entry, out, release: false, folder }));
  let identityChangeSaid = false;
  async function rebuild() {
    // The running instance holds its id's data: a new id or name takes a new start.
    if (!identityChangeSaid) {
      try {
        if (JSON.stringify(readProject(folder).identity) !== JSON.stringify(project.identity)) {
          identityChangeSaid = true;
          say('the app\'s id, name or icon changed in package.json; end fernwick dev (Ctrl+C) and start it again to run as the new one');
        }
      } catch (error) {
        identityChangeSaid = true;
        say(`package.json: ${error.message}`);
      }
    }
    try {
      writeOutputs(await context.rebuild(), out, folder);
      // The identity read at start: the running instance holds that id's data.
      writeInfo(folder, out, project.identity);
      return null;
    } catch (error) {
      return error.errors ? await formatMessages(error.errors, 'error') : String(error.stack || error);
    }
  }

  let failure = await rebuild();
  if (failure) {
    process.stderr.write(failure);
    say('the first build failed; fix it and save, the window opens on the first good build');
  }

  let child = null;
  let savedAt = 0;
  let reloads = 0;
  function startApp() {
    child = spawn(app, [out], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
    createInterface({ input: child.stdout }).on('line', (line) => {
      const [word, value] = line.split(' ');
      if (word === 'ready') say(`window open (pid ${value})`);
      else if (word === 'data') say(`the app's data: ${line.slice(5)} (the installed app's too: the two never run at once)`);
      else if (word === 'busy') say(line.slice(5));
      else if (word === 'frame') {
        const sinceSave = savedAt ? ` (${Date.now() - savedAt} ms after the save)` : '';
        say(`frame ${reloads} painted ${value} ms after the reload${sinceSave}`);
      } else process.stdout.write(line + '\n');
    });
    child.on('exit', (code, signal) => {
      context.dispose();
      process.exit(signal ? 1 : code ?? 0);
    });
  }
  function send(line) {
    if (child && child.stdin.writable) child.stdin.write(line + '\n');
  }
  if (!failure) startApp();

  // Rebuilds once per burst of file events (an editor's save is often several).
  let timer = null;
  let running = false;
  let again = false;
  async function changed() {
    if (running) {
      again = true;
      return;
    }
    running = true;
    const started = Date.now();
    failure = await rebuild();
    if (failure) {
      process.stderr.write(failure);
      say('build failed; the window keeps the last good build');
      send('error ' + JSON.stringify(failure));
    } else {
      reloads += 1;
      say(`rebuilt in ${Date.now() - started} ms, reloading`);
      if (child) send('reload');
      else startApp();
      if (typecheck) {
        typeCheck(folder).then((checked) => {
          if (!checked.ok) process.stderr.write('fernwick dev: type errors (the app still runs):\n' + checked.output);
        });
      }
    }
    running = false;
    if (again) {
      again = false;
      changed();
    }
  }
  watchTree(folder, (path) => {
    const first = relative(folder, path).split(sep)[0];
    if (ignored.has(first) || first.startsWith('.') || path.startsWith(out)) return;
    if (!timer) savedAt = Date.now();
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      changed();
    }, 30);
  });

  const stop = () => {
    if (child) child.kill('SIGTERM');
    else process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  // Keys for the author: "r" reloads, "t" prints the window's views with their texts.
  if (process.stdin.readable) {
    createInterface({ input: process.stdin }).on('line', (line) => {
      const key = line.trim();
      if (key === 'r') send('reload');
      else if (key === 't') send('tree');
    });
  }
  say(`watching ${folder}; type r and Enter to reload, t to list the views, Ctrl+C ends`);
}
