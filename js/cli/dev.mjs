// `fernwick dev`: builds the app, opens it with the developer entry point (fernwick-dev), and on
// every save rebuilds and brings the running window up to date. An edit to components is swapped
// into the running script (./dev-bundle.mjs, js/lib/dev-runtime.js) and the components keep their
// state; any other change reloads the script in the same window, and the terminal says why
// ("full reload: …"). A failed build shows its message in a band over the window; the last good
// screen stays. Type errors show in the band as a warning while the app runs on. The window is
// the app itself, with its id and its data (named at start), so it never runs beside the
// installed app: when that one runs, fernwick-dev says so ("busy") and ends without opening the
// data.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, statSync, watch } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { formatMessages, readProject, typeCheck } from './build.mjs';
import { createDevBundler } from './dev-bundle.mjs';
import { writeInfo } from './identity.mjs';
import { executable, generatedFolders } from './paths.mjs';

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
        if (event === 'rename' && !generatedFolders.has(name) && !name.startsWith('.')) {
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
      if (entry.isDirectory() && !generatedFolders.has(entry.name) && !entry.name.startsWith('.')) add(join(folder, entry.name));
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
  const bundler = createDevBundler({ folder, entry, out });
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
      await bundler.rebuild();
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
  let frames = 0;
  let lastSent = null; // { kind: 'reload' | 'update', at, ids }
  function startApp() {
    child = spawn(app, [out], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
    bundler.loaded();
    lastSent = { kind: 'reload', at: Date.now() };
    createInterface({ input: child.stdout }).on('line', (line) => {
      const space = line.indexOf(' ');
      const word = space < 0 ? line : line.slice(0, space);
      const value = space < 0 ? '' : line.slice(space + 1);
      if (word === 'ready') say(`window open (pid ${value})`);
      else if (word === 'data') say(`the app's data: ${value} (the installed app's too: the two never run at once)`);
      else if (word === 'busy') say(value);
      else if (word === 'frame') {
        frames += 1;
        const sinceSave = savedAt ? ` (${Date.now() - savedAt} ms after the save)` : '';
        say(`frame ${frames} painted ${value} ms after the ${lastSent ? lastSent.kind : 'reload'}${sinceSave}`);
      } else if (word === 'updated') updated(parsed(value));
      else if (word === 'update-failed') reload(`the update did not run: ${parsed(value)}`);
      else process.stdout.write(line + '\n');
    });
    child.on('exit', (code, signal) => {
      process.exit(signal ? 1 : code ?? 0);
    });
  }
  // The JSON of an answer; the text itself when it is not JSON.
  function parsed(text) {
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  }
  function send(line) {
    if (child && child.stdin.writable) child.stdin.write(line + '\n');
  }
  // Runs the newest build afresh in the same window: the app's state starts over.
  function reload(why) {
    if (!child) return;
    say(`full reload: ${why}`);
    lastSent = { kind: 'reload', at: Date.now() };
    send('reload');
    bundler.loaded();
  }
  function updated(answer) {
    if (answer && answer.reload) {
      reload(answer.reload);
      return;
    }
    if (!answer || !Array.isArray(answer.refreshed)) {
      reload(`the update answered ${JSON.stringify(answer)}`);
      return;
    }
    // What was sent last, unless a reload went after it.
    const sent = lastSent && lastSent.kind === 'update' ? lastSent : null;
    const took = sent ? ` in ${Date.now() - sent.at} ms` : '';
    const parts = [];
    if (answer.refreshed.length) parts.push(`${answer.refreshed.join(', ')} kept state`);
    if (answer.remounted.length) parts.push(`${answer.remounted.join(', ')} started over (hooks changed)`);
    say(`refreshed ${sent ? sent.ids.join(', ') : 'the app'}${took}: ${parts.join('; ') || 'nothing to render again'}`);
  }
  if (!failure) startApp();

  // The type check runs beside the app; only the newest check's answer counts.
  let checks = 0;
  let warned = false;
  function check() {
    if (!typecheck) return;
    const number = ++checks;
    typeCheck(folder).then((checked) => {
      if (number !== checks) return;
      if (!checked.ok) {
        process.stderr.write('fernwick dev: type errors (the app still runs):\n' + checked.output);
        send('warning ' + JSON.stringify('Type errors (the app still runs):\n\n' + checked.output.trimEnd()));
        warned = true;
      } else if (warned) {
        say('no type errors');
        send('clear-warning');
        warned = false;
      }
    });
  }
  if (!failure) check();

  // Rebuilds once per burst of file events (an editor's save is often several).
  let timer = null;
  let running = false;
  let again = false;
  let saved = new Set(); // what changed since the last build, relative to the folder
  async function changed() {
    if (running) {
      again = true;
      return;
    }
    running = true;
    const paths = saved;
    saved = new Set();
    const started = Date.now();
    const failedBefore = !!failure;
    failure = await rebuild();
    if (failure) {
      process.stderr.write(failure);
      say('build failed; the window keeps the last good build');
      send('error ' + JSON.stringify(failure));
    } else if (!child) {
      say(`rebuilt in ${Date.now() - started} ms, starting`);
      startApp();
      check();
    } else {
      say(`rebuilt in ${Date.now() - started} ms`);
      const changes = bundler.changes();
      if (failedBefore) reload('the save before this one did not build');
      else if (changes.reload) reload(changes.reload);
      else if (changes.update) {
        lastSent = { kind: 'update', at: Date.now(), ids: changes.ids };
        send(`update ${changes.url} ${JSON.stringify(changes.update)}`);
        bundler.loaded();
      } else {
        // Nothing the app runs changed: a second build of one save, or a file beside the code
        // (which may still be read at start, as package.json and Info.json are).
        const beside = [...paths].filter((path) => existsSync(join(folder, path)) && !bundler.isModule(path));
        if (beside.length) reload(`${beside.join(', ')} is not part of the app's code`);
      }
      check();
    }
    running = false;
    if (again) {
      again = false;
      changed();
    }
  }
  watchTree(folder, (path) => {
    const first = relative(folder, path).split(sep)[0];
    if (generatedFolders.has(first) || first.startsWith('.') || path.startsWith(out)) return;
    saved.add(relative(folder, path));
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
      if (key === 'r') {
        savedAt = 0;
        reload('asked for (r)');
      }
      else if (key === 't') send('tree');
    });
  }
  say(`watching ${folder}; type r and Enter to reload, t to list the views, Ctrl+C ends`);
}
