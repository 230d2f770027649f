// The code examples of the guide and the reference (docs/**/*.md and README.md), held to what an
// app's code is held to: the type check against the library's declarations, and a run in the
// real host.
//
//   node docs-examples.mjs <source tree> types               type-checks every example
//   node docs-examples.mjs <source tree> run <build folder>  runs the examples that need nobody
//   node docs-examples.mjs <source tree> list                lists the examples and their marks
//   node docs-examples.mjs <source tree> self-test <build folder>
//       types and run on the page of faults beside this script instead of the docs: each
//       example there must fail with every text its `<!-- expect: … -->` comments give, and
//       one without them must pass
//
// What is an example: a fenced block whose language is js, jsx, ts or tsx. Blocks of other
// languages (sh, json, a log's text with no language) are not script code and are skipped.
//
// Each example becomes a module of its own, as a file of an app would be: its text as it stands
// (an example imports from 'react' and 'fernwick' what it uses, so that it can be copied; the
// global `modules` and the web globals need no import), with `export {};` after it when it has
// no import or export of its own, so that top-level await works and its names stay its own.
//
// Marks, as words of the fence's info string after the language (```ts needs-person):
//   needs-person   it waits for someone at the window (a file or print panel, a message box, a
//                  fingerprint): type-checked, not run
//   needs-network  it talks to a server on the Internet: type-checked, not run
//   app-test       a test file of an app (fernwick/testing under Node's test runner): type-checked
//                  as an app's tests are (js/types/tsconfig.test.json), from the app's test/
//                  folder beside stand-ins of the app's own components; not run
//   no-check       not whole code (a sketch with gaps): skipped; use it sparingly
// Any other word is refused, so that a misspelt mark does not quietly skip an example.
//
// Setup: what an example takes from elsewhere (a PDF it prints, a server's challenge) may be
// written in an HTML comment right before its fence, which the rendered page does not show:
//   <!-- example setup: const pdfBase64 = btoa('%PDF-1.4'); -->
// The setup's code goes before the example's, in the same module: checked, and run, with it.
//
// Files: an example's module lies in a folder that holds the files of docs-examples-files/
// beside this script, so that its imports of an app's own files (./images/logo.png,
// ./data/countries.json) resolve: stand-ins, the fonts links to the system's DejaVu fonts.
//
// The type check: TypeScript and TSX examples with the app's compiler settings
// (js/types/tsconfig.app.json, strict), JavaScript and JSX ones as the demo is checked
// (js/demo/tsconfig.json: checkJs, not strict). Each error names the page and its line.
//
// The run: every example not marked is built with `fernwick build`'s own bundler settings
// (js/cli/build.mjs) into a bundle of its own, its code inside an async function (its imports
// first) so that top-level await works in the engine's script; all of them run one after the
// other in one developer entry point (build/fernwick-dev, offscreen), which reloads its script
// for each. An example passes when its code ends without an error and the log, until the next
// example starts, holds no uncaught error, unhandled rejection, console.error or console.warn,
// nor a warning of the library's or the views' (an unknown style key, an ignored prop); one that
// mounts an app must also paint a frame. The host's resource folder holds
// seed/app.db, an empty database, for examples that open a ready-made database.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

const [sourceArg, mode, buildArg] = process.argv.slice(2);
const sourceDir = sourceArg && resolve(sourceArg);
const buildDir = buildArg && resolve(buildArg);
if (!sourceDir || !['types', 'run', 'list', 'self-test'].includes(mode) || (['run', 'self-test'].includes(mode) && !buildDir)) {
  console.error('usage: docs-examples.mjs <source tree> types | run <build folder> | list | self-test <build folder>');
  process.exit(2);
}
const jsDir = join(sourceDir, 'js');
const requireFromJs = createRequire(join(jsDir, 'package.json'));
const languages = { js: '.js', jsx: '.jsx', ts: '.ts', tsx: '.tsx' };
const knownMarks = new Set(['needs-person', 'needs-network', 'app-test', 'no-check']);
const here = dirname(fileURLToPath(import.meta.url));
// The files an app's examples import, into the folder of the examples' modules.
const addExampleFiles = (folder) => cpSync(join(here, 'docs-examples-files'), folder, { recursive: true, dereference: true });

// The pages: README.md and every page under docs/, in a stable order; for the self-test, the
// page of faults beside this script.
function pages() {
  if (mode === 'self-test') return [join(here, 'docs-examples-faults.md')];
  const found = [join(sourceDir, 'README.md')];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.md')) found.push(path);
    }
  };
  walk(join(sourceDir, 'docs'));
  return found;
}

// The setup comment that ends on the line before `index` (blank lines between allowed), if any.
function setupBefore(lines, index) {
  let end = index - 1;
  while (end >= 0 && lines[end].trim() === '') end--;
  if (end < 0 || !lines[end].trim().endsWith('-->')) return null;
  let start = end;
  while (start >= 0 && !lines[start].includes('<!--')) start--;
  if (start < 0) return null;
  const text = lines.slice(start, end + 1).join('\n').trim();
  const match = /^<!--\s*example setup:([\s\S]*)-->$/.exec(text);
  return match ? { code: match[1].trim(), line: start + 1 } : null;
}

// The fenced blocks of one page: ``` or ~~~ fences, also indented inside list items.
function examplesOf(page) {
  const lines = readFileSync(page, 'utf8').split('\n');
  const doc = relative(sourceDir, page);
  const examples = [];
  const problems = [];
  let expect = []; // the self-test's expected failures of the next example
  for (let i = 0; i < lines.length; i++) {
    const expected = /<!--\s*expect:(.*?)-->/.exec(lines[i]);
    if (expected) expect.push(expected[1].trim());
    const open = /^(\s*)(`{3,}|~{3,})\s*([^`]*)$/.exec(lines[i]);
    if (!open) continue;
    const [, indent, fence, info] = open;
    const close = new RegExp('^\\s*' + fence[0] + '{' + fence.length + ',}\\s*$');
    let end = i + 1;
    while (end < lines.length && !close.test(lines[end])) end++;
    const [language = '', ...marks] = info.trim().split(/\s+/).filter(Boolean);
    const body = lines.slice(i + 1, end).map((line) => (line.startsWith(indent) ? line.slice(indent.length) : line.trimStart()));
    const firstLine = i + 2;
    i = end;
    if (!(language in languages)) {
      expect = [];
      continue;
    }
    if (marks.includes('no-check')) {
      expect = [];
      continue;
    }
    const name = doc.replace(/\.md$/, '').replace(/[^A-Za-z0-9]+/g, '-') + '-' + firstLine;
    const setup = setupBefore(lines, i - body.length - 1);
    const example = { doc, firstLine, language, marks, code: body.join('\n'), setup, name, expect };
    examples.push(example);
    expect = [];
    const unknown = marks.filter((mark) => !knownMarks.has(mark));
    if (unknown.length) problems.push({ example, text: `${doc}:${firstLine - 1}: unknown mark ${unknown.join(' ')} (known: ${[...knownMarks].join(', ')})` });
  }
  return { examples, problems };
}

function collect() {
  const examples = [];
  const problems = [];
  for (const page of pages()) {
    const found = examplesOf(page);
    examples.push(...found.examples);
    problems.push(...found.problems);
  }
  return { examples, problems };
}

const hasModuleSyntax = (code) => /^\s*(import|export)\b/m.test(code);

// The example as a module: the setup's lines, then the example's.
function moduleText(example) {
  const setup = example.setup ? example.setup.code + '\n' : '';
  return setup + example.code + (hasModuleSyntax(setup + example.code) ? '\n' : '\nexport {};\n');
}

// A line of a generated file as the page's line: the example's own lines map into its block,
// the setup's to its comment, the lines the run adds around them to the wrapper. `before` is the
// number of lines the generated file has before the setup's (or the example's) first.
function docLine(example, before, line) {
  const setupLines = example.setup ? example.setup.code.split('\n').length : 0;
  const own = line - before - setupLines;
  if (own >= 1 && own <= example.code.split('\n').length) return `${example.doc}:${example.firstLine + own - 1}`;
  if (own < 1 && own + setupLines >= 1) return `${example.doc}:${example.setup.line} (setup)`;
  return `${example.doc}:${example.firstLine} (wrapper)`;
}

// Mentions of generated files: path(line,col) as tsc writes them, path:line:col as stacks do.
const mentionPattern = /[\w./-]*?([\w-]+)\.(?:tsx?|jsx?)(?:\((\d+),(\d+)\)|:(\d+):(\d+))/g;

// Rewrites mentions of generated files as the pages' lines.
function toDocLines(text, files) {
  return text.replace(mentionPattern, (whole, stem, l1, c1, l2, c2) => {
    const file = files.get(stem);
    if (!file) return whole;
    return `${docLine(file.example, file.before, Number(l1 || l2))}:${c1 || c2}`;
  });
}

// The example whose file the text mentions first, if any.
function exampleIn(text, files) {
  for (const [, stem] of text.matchAll(mentionPattern)) if (files.has(stem)) return files.get(stem).example;
  return null;
}

async function typeCheck(examples) {
  const work = mkdtempSync(join(tmpdir(), 'docs-examples-'));
  addExampleFiles(work);
  try {
    const files = new Map();
    const groups = { app: [], script: [], test: [] };
    mkdirSync(join(work, 'test'), { recursive: true });
    for (const example of examples) {
      const test = example.marks.includes('app-test');
      const path = join(work, test ? 'test' : '', example.name + languages[example.language]);
      writeFileSync(path, moduleText(example));
      files.set(example.name, { example, before: 0 });
      groups[test ? 'test' : example.language.startsWith('t') ? 'app' : 'script'].push(path);
    }
    const tsc = join(jsDir, 'node_modules', 'typescript', 'bin', 'tsc');
    const configs = {
      app: { extends: join(jsDir, 'types', 'tsconfig.app.json') },
      script: { extends: join(jsDir, 'demo', 'tsconfig.json'), include: [] },
      test: { extends: join(jsDir, 'types', 'tsconfig.test.json') },
    };
    const runs = Object.entries(groups).filter(([, paths]) => paths.length).map(([group, paths]) => {
      const config = join(work, `tsconfig.${group}.json`);
      writeFileSync(config, JSON.stringify({ ...configs[group], files: paths }, null, 2));
      return new Promise((resolve) => {
        const child = spawn(process.execPath, [tsc, '--noEmit', '--pretty', 'false', '-p', config], { stdio: ['ignore', 'pipe', 'pipe'] });
        let output = '';
        child.stdout.on('data', (chunk) => (output += chunk));
        child.stderr.on('data', (chunk) => (output += chunk));
        child.on('close', (code) => resolve({ group, code, output, count: paths.length }));
      });
    });
    return await Promise.all(runs).then((results) => {
      const failures = [];
      for (const { group, code, output, count } of results) {
        // One failure per error: its first line and the indented lines that explain it.
        const errors = output.split(/\n(?=\S)/).filter((text) => text.trim());
        for (const text of errors) failures.push({ example: exampleIn(text, files), text: toDocLines(text.trimEnd(), files) });
        if (code !== 0 && !errors.length) failures.push({ example: null, text: `tsc failed (${code})` });
        const kind = { app: 'TypeScript', script: 'JavaScript', test: 'app test' }[group];
        if (code === 0) console.log(`${count} ${kind} examples type-check`);
      }
      return failures;
    });
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The example as the run's entry: its imports first, on the first line, then its setup and code
// inside an async function that says when it ended, one line lower than in the checked module.
function runText(example) {
  const ts = requireFromJs('typescript');
  const text = moduleText(example);
  const kind = { js: ts.ScriptKind.JS, jsx: ts.ScriptKind.JSX, ts: ts.ScriptKind.TS, tsx: ts.ScriptKind.TSX }[example.language];
  const source = ts.createSourceFile('example' + languages[example.language], text, ts.ScriptTarget.Latest, true, kind);
  let body = text;
  const imports = [];
  for (const statement of source.statements) {
    const isImport = ts.isImportDeclaration(statement);
    const isEmptyExport = ts.isExportDeclaration(statement) && statement.exportClause && statement.exportClause.elements.length === 0;
    if (!isImport && !isEmptyExport) continue;
    const start = statement.getStart(source);
    const end = statement.getEnd();
    if (isImport) imports.push(text.slice(start, end).replace(/\s*\n\s*/g, ' '));
    body = body.slice(0, start) + body.slice(start, end).replace(/[^\n]/g, ' ') + body.slice(end);
  }
  // console.warn and console.error write no level to the log: the example's say so.
  const end = `
};
for (const level of ['warn', 'error']) {
  const write = console[level];
  console[level] = (...args) => write('docs example: console.' + level + ':', ...args);
}
__example().then(
  () => setTimeout(() => console.log('docs example: ended'), 300),
  (error) => { console.log('docs example: failed'); reportError(error); },
);
`;
  return imports.join(' ') + ' const __example = async () => {\n' + body + end;
}

// One line of the host's log that says an example went wrong.
const troubleInLog = /Uncaught error|Unhandled promise rejection|docs example: (failed|console)|^\s*(error|warn(ing)?)\b|\berror:|\bwarning:|ignored|unknown/i;

async function run(examples) {
  const build = await import(join(jsDir, 'cli', 'build.mjs'));
  const esbuild = requireFromJs('esbuild');
  const host = join(buildDir, 'fernwick-dev');
  const work = mkdtempSync(join(buildDir, 'docs-examples.'));
  const sources = join(work, 'examples');
  const resources = join(work, 'resources');
  const home = join(work, 'home');
  mkdirSync(sources);
  addExampleFiles(sources);
  mkdirSync(join(resources, 'seed'), { recursive: true });
  mkdirSync(join(home, 'run'), { recursive: true });
  chmodSync(join(home, 'run'), 0o700);
  writeFileSync(join(resources, 'seed', 'app.db'), '');
  writeFileSync(join(resources, 'Info.json'), JSON.stringify({ AppId: 'org.example.DocsExamples', AppName: 'Docs examples' }));

  const runnable = examples.filter((example) => !example.marks.length);
  const bundles = [];
  const files = new Map();
  const failures = [];
  for (const example of runnable) {
    const entry = join(sources, example.name + languages[example.language]);
    writeFileSync(entry, runText(example));
    files.set(example.name, { example, before: 1 });
    const out = join(work, 'bundles', example.name);
    mkdirSync(out, { recursive: true });
    try {
      build.writeOutputs(await esbuild.build(build.esbuildOptions({ entry, out, release: false, folder: sources })), out, sources);
      bundles.push({ example, out });
    } catch (error) {
      const messages = error.errors ? await build.formatMessages(error.errors, 'error') : String(error);
      failures.push({ example, text: `${example.doc}:${example.firstLine}: does not build\n${toDocLines(messages, files)}` });
    }
  }
  // The bundle, its map and the files it imports (assets/) into the host's resource folder.
  const install = ({ out }) => {
    rmSync(join(resources, 'assets'), { recursive: true, force: true });
    cpSync(out, resources, { recursive: true });
  };

  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, 'run'), QT_QPA_PLATFORM: 'offscreen' };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_DOCUMENTS_DIR', 'DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'DISPLAY'])
    delete env[name];
  if (!bundles.length) return failures;

  // The host: started on an example's bundle, reloaded for the next. One that ended, or is stuck
  // on an example that did not end, is replaced by a new one for the next example.
  const events = [];
  let wake = () => {};
  const note = (kind, line) => {
    events.push({ kind, line });
    wake();
  };
  let child = null;
  const start = () => {
    const process = spawn(host, [resources], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    const started = { process, ended: false };
    createInterface({ input: process.stdout }).on('line', (line) => note('out', line));
    createInterface({ input: process.stderr }).on('line', (line) => note('log', line));
    process.on('exit', (code, signal) => {
      started.ended = true;
      note('exit', `the host ended (${signal || code})`);
    });
    return started;
  };
  const stop = async () => {
    if (!child) return;
    const { process } = child;
    process.stdin.end();
    if (!child.ended) {
      const gone = new Promise((resolve) => process.on('exit', resolve));
      process.kill('SIGTERM');
      const late = setTimeout(() => process.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(late);
    }
    child = null;
  };
  // Waits until `test` holds for an event from index `from` on, the host ends, or `seconds` pass.
  const waitFor = (from, test, seconds) =>
    new Promise((resolve) => {
      const timer = setTimeout(() => resolve(-1), seconds * 1000);
      const check = () => {
        const found = events.findIndex((event, index) => index >= from && test(event));
        if (found >= 0 || child.ended) {
          clearTimeout(timer);
          wake = () => {};
          resolve(found);
        }
      };
      wake = check;
      check();
    });

  const started = Date.now();
  try {
    for (const bundle of bundles) {
      const { example } = bundle;
      const from = events.length;
      install(bundle);
      if (child) child.process.stdin.write('reload\n');
      else child = start();
      // It ends when its code says so, or when the bundle threw before its code ran.
      const ending = /^docs example: (ended|failed)|^Uncaught error in main\.jsbundle/;
      const end = await waitFor(from, (event) => event.kind === 'log' && ending.test(event.line), 20);
      // Whatever it logs until the next example starts counts; a moment for late answers.
      if (!child.ended) await new Promise((resolve) => setTimeout(resolve, 200));
      const seen = events.slice(from);
      const log = seen.filter((event) => event.kind !== 'out').map((event) => event.line);
      const problems = [];
      if (end < 0) problems.push(child.ended ? 'the host ended' : 'it did not end within 20 s');
      const mounts = /\bmount\(/.test(example.code);
      // An example that is not an app (styles, a module's call) mounts nothing, as the host is told.
      const notMounted = /No root component is mounted under the name "Fernwick"/;
      if (log.some((line) => troubleInLog.test(line) && (mounts || !notMounted.test(line)))) problems.push('the log holds an error or a warning');
      if (mounts && !seen.some((event) => event.kind === 'out' && event.line.startsWith('frame '))) problems.push('it painted no frame');
      if (problems.length) {
        const text = `${example.doc}:${example.firstLine}: ${problems.join('; ')}. Its log:\n` +
          toDocLines(log.join('\n'), files).replace(/^/gm, '    ');
        failures.push({ example, text });
      } else {
        console.log(`ok: ${example.doc}:${example.firstLine}${mounts ? ' (mounted, painted)' : ''}`);
      }
      if (end < 0 || child.ended) await stop();
    }
  } finally {
    await stop();
    rmSync(work, { recursive: true, force: true });
  }
  const skipped = examples.length - runnable.length;
  console.log(`${bundles.length} examples ran in ${((Date.now() - started) / 1000).toFixed(1)} s; ${skipped} need a person or the network and were only type-checked`);
  return failures;
}

const { examples, problems } = collect();
const failures = [...problems];
if (mode === 'list') {
  for (const example of examples) console.log(`${example.doc}:${example.firstLine} ${example.language} ${example.marks.join(' ')}${example.setup ? ' (setup)' : ''}`);
}
if (mode === 'types' || mode === 'self-test') failures.push(...(await typeCheck(examples)));
if (mode === 'run' || mode === 'self-test') failures.push(...(await run(examples)));
if (mode !== 'self-test') {
  for (const failure of failures) console.log('FAIL: ' + failure.text);
  if (failures.length) process.exitCode = 1;
} else {
  // Each fault must be found, with every text expected of it; a fine example must pass.
  let wrong = 0;
  for (const failure of failures.filter((failure) => !failure.example)) {
    wrong++;
    console.log('FAIL: ' + failure.text);
  }
  for (const example of examples) {
    const found = failures.filter((failure) => failure.example === example).map((failure) => failure.text);
    const where = `${example.doc}:${example.firstLine}`;
    const missing = example.expect.filter((text) => !found.some((failure) => failure.includes(text)));
    if (missing.length || (!example.expect.length && found.length)) {
      wrong++;
      const said = missing.length ? 'not found: ' + missing.join('; ') : 'a fine example failed';
      console.log(`FAIL: ${where}: ${said}` + found.map((failure) => '\n  found: ' + failure).join(''));
    } else {
      console.log(`ok: ${where}: ${example.expect.length ? 'found ' + example.expect.join('; ') : 'passed'}`);
    }
  }
  if (wrong) process.exitCode = 1;
}
