// The tooling benchmarks, run by run.sh:
//   node bench.mjs build <app folder> <entry>   `fernwick build` against a plain esbuild run of the
//                                               same entry (anchor), median of 5 each
//   node bench.mjs dev <app folder> <entry> <file>  save-to-new-frame in `fernwick dev`, median of 9 saves
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const js = resolve(fileURLToPath(import.meta.url), '..', '..', '..', 'js');
const tool = join(js, 'cli', 'fernwick.mjs');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timed(command, args, cwd) {
  const started = process.hrtime.bigint();
  execFileSync(command, args, { cwd, stdio: ['ignore', 'ignore', 'inherit'] });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function buildBench(folder, entry) {
  const out = join(folder, 'build', 'bench');
  // The anchor: esbuild's API in a fresh Node process with the same entry and settings a plain
  // bundling of this app needs (bundle, JSX, target, source map, the library's resolution).
  const plain = `
    const esbuild = require(${JSON.stringify(join(js, 'node_modules', 'esbuild'))});
    esbuild.build({ entryPoints: [${JSON.stringify(resolve(folder, entry))}], bundle: true, format: 'iife',
      target: 'safari16', jsx: 'automatic', sourcemap: 'linked', outfile: ${JSON.stringify(join(out, 'plain.js'))},
      nodePaths: [${JSON.stringify(join(js, 'node_modules'))}], logLevel: 'error',
      alias: ${JSON.stringify(await import(join(js, 'cli', 'paths.mjs')).then((paths) => paths.aliases()))},
    }).catch(() => process.exit(1));`;
  const rounds = 5;
  const tool_ = [];
  const anchor = [];
  const checked = [];
  for (let i = 0; i < rounds; i++) {
    anchor.push(timed(process.execPath, ['-e', plain], folder));
    tool_.push(timed(process.execPath, [tool, 'build', '--no-typecheck', '--entry', entry, '--out', out], folder));
  }
  for (let i = 0; i < 3; i++) checked.push(timed(process.execPath, [tool, 'build', '--entry', entry, '--out', out], folder));
  rmSync(out, { recursive: true, force: true });
  const a = median(anchor);
  const t = median(tool_);
  console.log(`build: plain esbuild ${a.toFixed(0)} ms (anchor), fernwick build --no-typecheck ${t.toFixed(0)} ms, ` +
    `ratio ${(t / a).toFixed(2)} (goal <= 1.5); with the type check ${median(checked).toFixed(0)} ms`);
}

async function devBench(folder, entry, file) {
  const child = spawn(process.execPath, [tool, 'dev', '--no-typecheck', '--entry', entry], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiters = [];
  lines.on('line', (line) => {
    for (const waiter of [...waiters]) {
      if (waiter.pattern.test(line)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(line);
      }
    }
  });
  const waitFor = (pattern) =>
    new Promise((resolvePromise, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${pattern} within 30 s`)), 30000);
      waiters.push({ pattern, resolve: (line) => (clearTimeout(timer), resolvePromise(line)) });
    });
  const path = resolve(folder, file);
  const original = readFileSync(path, 'utf8');
  try {
    // A frame line after each save (one save may rebuild twice; the first new frame counts).
    await waitFor(/frame \d+ painted/);
    const times = [];
    for (let i = 1; i <= 9; i++) {
      await new Promise((r) => setTimeout(r, 300));
      const painted = waitFor(/frame \d+ painted/);
      const saved = process.hrtime.bigint();
      writeFileSync(path, original + `\n// edit ${i}\n`);
      await painted;
      times.push(Number(process.hrtime.bigint() - saved) / 1e6);
    }
    console.log(`dev: save to new frame, median of 9 saves ${median(times).toFixed(0)} ms (goal <= 1000 ms); ` +
      `each: ${times.map((t) => t.toFixed(0)).join(' ')}`);
  } finally {
    writeFileSync(path, original);
    const ended = new Promise((r) => child.on('exit', r));
    child.kill('SIGTERM');
    await ended;
  }
}

const [what, folder, entry, file] = process.argv.slice(2);
if (what === 'build') await buildBench(folder, entry);
else if (what === 'dev') await devBench(folder, entry, file);
else {
  console.error('usage: bench.mjs build|dev <app folder> <entry or file>');
  process.exit(2);
}
