// `fernwick test`: the app's tests under Node's test runner, with the app read as the build reads
// it and the native side in memory (fernwick/testing/register), and the tests' type check beside
// them (the tsconfig.json of the folder that holds them, when there is one).
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import * as nodeModule from 'node:module';
import { dirname, join, relative, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { typeCheck } from './build.mjs';
import { generatedFolders, toolRoot } from './paths.mjs';

export class TestError extends Error {
  fernwick = true;
}

export const testFile = /\.test\.(tsx|ts|jsx|mts|mjs|js)$/;

// The test files under `folder`, the app's own only (no dependencies, no build output).
export function findTests(folder, out = []) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || generatedFolders.has(entry.name)) continue;
    const path = join(folder, entry.name);
    if (entry.isDirectory()) findTests(path, out);
    else if (testFile.test(entry.name)) out.push(path);
  }
  return out.sort();
}

// Runs the tests (the files given, else every *.test.* file of the app); `nodeOptions` go to Node
// before --test (--test-name-pattern=…, --watch, …). Resolves with the exit code.
export async function runTests({ folder, files = [], nodeOptions = [], typecheck = true }) {
  // Module hooks registered from a preloaded module came with Node 18.19 and 20.6.
  if (typeof nodeModule.register !== 'function') throw new TestError(`fernwick test needs Node 18.19, 20.6 or later (this is ${process.version})`);
  const tests = files.length ? files.map((file) => resolve(folder, file)) : findTests(folder);
  if (tests.length === 0) throw new TestError(`No test files (*.test.tsx, *.test.ts, …) in ${folder}`);
  const configs = [...new Set(tests.map((file) => dirname(file)))]
    .filter((dir) => dir !== folder && existsSync(join(dir, 'tsconfig.json')));
  const checking = typecheck ? Promise.all(configs.map((dir) => typeCheck(dir).then((result) => ({ dir, ...result })))) : null;
  const register = pathToFileURL(join(toolRoot, 'testing', 'register.mjs')).href;
  const code = await new Promise((resolvePromise, reject) => {
    const child = spawn(process.execPath,
      ['--import', register, '--enable-source-maps', ...nodeOptions, '--test', ...tests.map((file) => relative(folder, file))],
      { cwd: folder, stdio: 'inherit' });
    child.on('error', reject);
    child.on('close', (status, signal) => resolvePromise(signal ? 1 : status));
  });
  if (checking) {
    const failed = (await checking).filter((result) => !result.ok);
    if (failed.length) {
      for (const { dir, output } of failed) process.stderr.write(`Type check of ${relative(folder, dir) || '.'} failed (tsc --noEmit; --no-typecheck skips it):\n${output}`);
      return code || 1;
    }
  }
  return code;
}
