// The demo bundle, built as the build builds it, run in a fresh script context with a fake
// native side: every page of the sidebar opens without an error, and a module panel's action
// shows its answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { FakeNative } from '../../js/testing/native.mjs';

const js = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'js');

function buildDemo() {
  const folder = mkdtempSync(join(tmpdir(), 'fernwick-demo-'));
  try {
    execFileSync(process.execPath, [join(js, 'tools', 'build-bundle.mjs'), join(js, 'demo', 'main.jsx'), join(folder, 'main.jsbundle')]);
    return { source: readFileSync(join(folder, 'main.jsbundle'), 'utf8'), map: JSON.parse(readFileSync(join(folder, 'main.jsbundle.map'), 'utf8')) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Every method of a fake module answers with a promise of its name.
function fakeModule(methods) {
  return Object.fromEntries(methods.map((name) => [name, (...args) => Promise.resolve(name + ' answered ' + args.length)]));
}

test('every demo page renders, and a panel shows an action\'s answer', async () => {
  const { source, map } = buildDemo();
  assert.ok(map.sources.some((file) => file.endsWith('demo/main.jsx')), 'the source map names the sources');

  const fake = new FakeNative();
  const errors = [];
  const context = {
    __fernwickNative: fake,
    modules: {
      RNShell: {
        alert: () => Promise.resolve(0), getClipboard: () => Promise.resolve(''), setClipboard: () => {},
        openURL: () => Promise.resolve(), getAppearance: () => Promise.resolve('dark'),
        getWindowSize: () => Promise.resolve({ width: 1024, height: 768 }),
      },
      RNDevice: fakeModule(['DeviceID']),
      RNWindow: fakeModule(['width', 'height', 'Resize']),
    },
    console: { log() {}, info() {}, debug() {}, warn: (...a) => errors.push(a.join(' ')), error: (...a) => errors.push(a.join(' ')) },
    setTimeout, clearTimeout, setInterval, clearInterval, queueMicrotask, performance,
  };
  context.globalThis = context;
  vm.createContext(context);
  vm.runInContext(source, context, { filename: 'main.jsbundle' });
  vm.runInContext('roots.run("Fernwick", { initialProps: {} })', context);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 50));
  await settle();
  assert.equal(fake.textOf(fake.byTestId('appName')), 'Fernwick');
  assert.ok(fake.byTestId('module-RNDevice'), 'the overview lists the modules');

  const titles = [];
  for (let index = 0; fake.byTestId('nav-' + index); index++) {
    fake.dispatch(fake.byTestId('nav-' + index).tag, 'click', {});
    await settle();
    const title = fake.textOf(fake.byTestId('pageTitle'));
    titles.push(title);
    assert.equal(fake.byTestId('fernwick-error-screen'), undefined, 'page "' + title + '": ' + errors.join('\n'));
    if (title === 'Long list') {
      const rows = fake.byTestId('longList').children.length;
      assert.ok(rows < 150, 'the long list holds ' + rows + ' views');
    }
    if (title === 'Window, device and printing') {
      const action = fake.byTestId('action-DeviceID()');
      fake.dispatch(action.tag, 'click', {});
      await settle();
      assert.match(fake.textOf(fake.byTestId('outcome')), /DeviceID\(\) → "DeviceID answered 0"/);
    }
  }
  assert.deepEqual(titles.slice(0, 3), ['Native modules', 'Components', 'Long list']);
  assert.ok(titles.includes('Database') && titles.includes('Key-value store'), titles.join(', '));
  assert.deepEqual(errors, []);
  vm.runInContext('roots.unmount()', context);
});
