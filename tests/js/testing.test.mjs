// fernwick/testing, the test entry for app authors: its queries find what a person sees, its
// actions reach the handlers as the native side's events do, waiting follows the app's later
// work, errors the app lets through fail the test, and native modules answer from each test's
// mocks and from nothing after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import {
  render, within, waitFor, click, type, clear, submit, scroll, dispatch, setWindow, mockModule, moduleError, cleanup,
} from '../../js/testing/index.mjs';

const React = (await import('../../js/node_modules/react/index.js')).default;
const F = await import('../../js/lib/index.js');
const h = React.createElement;
const { View, Text, Button, TextInput, ScrollView, MouseArea, Switch, Dialog, ListView } = F;

console.error = () => {}; // the library logs the errors these tests provoke

function Screen() {
  return h(View, null,
    h(Text, { role: 'heading', testId: 'title' }, 'Notes'),
    h(Text, { testId: 'para' }, 'Hello ', h(Text, { style: { fontWeight: 'bold' } }, 'brave'), '  world'),
    h(Text, null, 'Twice'), h(Text, null, 'Twice'),
    h(Button, { title: 'Save', onClick: () => {} }),
    h(Button, { title: 'X', 'aria-label': 'Close' }),
    h(MouseArea, { onClick: () => {}, testId: 'area' }, h(Text, null, 'Open'), h(Text, null, 'file')),
    h(TextInput, { placeholder: 'Search', testId: 'search' }),
    h(Switch, { testId: 'switch' }),
    h(View, { style: { display: 'none' } }, h(Text, null, 'Hidden')),
    h(Dialog, { open: false, title: 'Gone' }, h(Text, null, 'In a closed dialog')),
    h(View, { testId: 'box' }, h(Text, null, 'Inside'), h(Button, { title: 'Inner' })),
    h(Text, null, 'Inside'));
}

test('queries find shown views by text, role and testId, and say what is on screen when they do not', () => {
  const app = render(h(Screen));
  const cases = [
    // [query, arguments, the found views' text (or, for a string, the error it throws)]
    ['getByText', ['Notes'], 'Notes'],
    ['getByText', ['Hello brave world'], 'Hello brave world'],
    ['getByText', ['brave'], 'brave'],
    ['getByText', [/^Hello/], 'Hello brave world'],
    ['getByText', ['Save'], 'Save'],
    ['getAllByText', ['Twice'], ['Twice', 'Twice']],
    ['getByText', ['Twice'], /2 views with the text "Twice"/],
    ['getByText', ['Hidden'], /No view with the text "Hidden".*\n[^]*<Button "Save">/],
    ['getByText', ['In a closed dialog'], /No view/],
    ['queryByText', ['Missing'], null],
    ['queryAllByText', ['Missing'], []],
    ['getByRole', ['heading'], 'Notes'],
    ['getByRole', ['button', { name: 'Save' }], 'Save'],
    ['getByRole', ['button', { name: 'Close' }], 'X'],
    ['getByRole', ['button', { name: 'Open file' }], 'Open file'],
    ['getByRole', ['button', { name: /^Inn/ }], 'Inner'],
    ['getAllByRole', ['button'], ['Save', 'X', 'Open file', 'Inner']],
    ['getByRole', ['textbox', { name: 'Search' }], ''],
    ['getByRole', ['switch'], ''],
    ['getByRole', ['dialog'], /No view with the role "dialog"/],
    ['getByTestId', ['para'], 'Hello brave world'],
    ['getByTestId', ['area'], 'Open file'],
    ['queryByTestId', ['nothing'], null],
  ];
  for (const [query, args, expected] of cases) {
    const label = query + '(' + args.map((a) => (a instanceof RegExp ? String(a) : JSON.stringify(a))).join(', ') + ')';
    if (expected instanceof RegExp) {
      assert.throws(() => app[query](...args), expected, label);
      continue;
    }
    const result = app[query](...args);
    const texts = Array.isArray(result) ? result.map((view) => view.text) : result && result.text;
    assert.deepEqual(texts, expected, label);
  }
  const box = app.getByTestId('box');
  assert.equal(within(box).getByText('Inside').parent, box, 'within finds only what is inside');
  assert.equal(app.getAllByText('Inside').length, 2);
  assert.equal(app.getByText('brave').parent, app.getByTestId('para'), 'a span is a child of its paragraph');
  assert.equal(app.getByText('Save'), app.getByRole('button', { name: 'Save' }), 'one view, one found view');
  assert.match(app.outline(), /^<View>\n {2}<Text role=heading testId="title" "Notes">/);
});

test('clicks reach the Button or MouseArea that holds the view, never a disabled one', async () => {
  const pressed = [];
  function App() {
    const [count, setCount] = React.useState(0);
    return h(View, null,
      h(Text, null, 'Count ' + count),
      h(Button, { title: 'Add', onClick: () => setCount(count + 1) }),
      h(Button, { title: 'Off', disabled: true, onClick: () => pressed.push('off') }),
      h(MouseArea, { onClick: () => pressed.push('area'), onPointerDown: () => pressed.push('down'), onPointerUp: () => pressed.push('up') },
        h(View, null, h(Text, null, 'Deep'))),
      h(MouseArea, { disabled: true, onClick: () => pressed.push('disabled area') }, h(Text, null, 'Greyed')),
      h(Text, null, 'Plain'));
  }
  const app = render(h(App));
  await click(app.getByText('Add'));
  await click(app.getByText('Add'));
  app.getByText('Count 2');
  await click(app.getByText('Deep'));
  await click(app.getByText('Off'));
  await click(app.getByText('Greyed'));
  assert.deepEqual(pressed, ['down', 'up', 'area']);
  await assert.rejects(click(app.getByText('Plain')), /Nothing takes a click at <Text "Plain">/);
  await assert.rejects(click({}), /Expected a view that a query found/);
});

test('typing goes a character at a time through onChange, as the app keeps or changes the value', async () => {
  const seen = [];
  const codes = [];
  const ups = [];
  function App() {
    const [upper, setUpper] = React.useState('');
    const [digits, setDigits] = React.useState('');
    return h(View, null,
      h(TextInput, { testId: 'upper', value: upper, onChange: (e) => setUpper(e.value.toUpperCase()), onSubmit: (e) => seen.push(['submit', e.value]) }),
      // Refuses anything but digits: the control goes back to the app's value.
      h(TextInput, { testId: 'digits', value: digits, onChange: (e) => /^\d*$/.test(e.value) && setDigits(e.value) }),
      h(TextInput, { testId: 'short', maxLength: 3, onChange: (e) => seen.push(['short', e.value]) }),
      h(TextInput, { testId: 'fixed', readOnly: true, defaultValue: 'kept', onChange: () => seen.push('fixed') }),
      h(TextInput, { testId: 'keys', onKeyDown: (e) => { seen.push(['key', e.key]); codes.push(e.code); },
        onKeyUp: (e) => ups.push(e.key), onSubmit: (e) => seen.push(['keys', e.value]) }),
      h(TextInput, { testId: 'lines', multiline: true, onSubmit: () => seen.push('lines') }));
  }
  const app = render(h(App));
  await type(app.getByTestId('upper'), 'ab c');
  assert.equal(app.getByTestId('upper').text, 'AB C');
  await type(app.getByTestId('upper'), 'd');
  await submit(app.getByTestId('upper'));
  await type(app.getByTestId('digits'), '1a2');
  assert.equal(app.getByTestId('digits').text, '12');
  await type(app.getByTestId('short'), 'abcdef');
  await type(app.getByTestId('fixed'), 'x');
  assert.equal(app.getByTestId('fixed').text, 'kept');
  await type(app.getByTestId('keys'), 'hi\nx');
  assert.equal(app.getByTestId('keys').text, 'hix', 'Enter submits a one-line input and types nothing');
  await type(app.getByTestId('lines'), 'a\nb');
  assert.equal(app.getByTestId('lines').text, 'a\nb', 'Enter types a new line in a multiline input');
  await assert.rejects(submit(app.getByTestId('lines')), /A multiline TextInput does not submit/);
  await clear(app.getByTestId('upper'));
  assert.equal(app.getByTestId('upper').text, '');
  assert.deepEqual(seen, [
    ['submit', 'AB CD'], ['short', 'a'], ['short', 'ab'], ['short', 'abc'],
    ['key', 'h'], ['key', 'i'], ['key', 'Enter'], ['keys', 'hi'], ['key', 'x'],
  ]);
  assert.deepEqual(codes, ['KeyH', 'KeyI', 'Enter', 'KeyX'], 'each key with its code, as a US keyboard has it');
  assert.deepEqual(ups, ['h', 'i', 'Enter', 'x'], 'and its keyUp');
  await assert.rejects(type(app.getAllByRole('textbox')[0].parent, 'x'), /type needs a TextInput, not <View>/);
});

test('scrolling sends web-like fields, keeps what was not given, and moves a ListView', async () => {
  const scrolls = [];
  const items = Array.from({ length: 1000 }, (_, index) => ({ key: String(index), name: 'Row ' + index }));
  const app = render(h(View, null,
    h(ScrollView, { testId: 'scroll', onScroll: (e) => scrolls.push({ top: e.scrollTop, left: e.scrollLeft, height: e.scrollHeight, client: e.clientHeight }) },
      h(Text, null, 'Content')),
    h(ListView, { testId: 'list', data: items, itemHeight: 20, delegate: ({ item }) => h(Text, null, item.name) }),
    h(Text, null, 'Outside')));
  await scroll(app.getByText('Content'), { scrollTop: 100, clientHeight: 300, scrollHeight: 2000 });
  await scroll(app.getByTestId('scroll'), { scrollTop: 250 });
  assert.deepEqual(scrolls, [{ top: 100, left: 0, height: 2000, client: 300 }, { top: 250, left: 0, height: 2000, client: 300 }]);

  assert.equal(app.queryByText('Row 900'), null, 'a far row is not rendered');
  await scroll(app.getByTestId('list'), { scrollTop: 900 * 20, clientHeight: 400 });
  app.getByText('Row 900');
  assert.equal(app.queryByText('Row 0'), null, 'the first rows are gone');
  assert.equal(app.getAllByRole('listitem').length < 200, true);
  await scroll(app.getByText('Row 900'), { scrollTop: 0 });
  app.getByText('Row 0');
  await assert.rejects(scroll(app.getByText('Outside'), {}), /Nothing scrolls at <Text "Outside">: no ScrollView or ListView holds it/);
});

test('dispatch sends other events of the view protocol, and only the asked-for ones arrive', async () => {
  const seen = [];
  const app = render(h(View, null,
    h(TextInput, { testId: 'input', onFocus: () => seen.push('focus') }),
    h(View, { testId: 'measured', onLayout: (e) => seen.push(['layout', e.width]) }),
    h(View, { testId: 'plain' })));
  await dispatch(app.getByTestId('input'), 'focus');
  await dispatch(app.getByTestId('measured'), 'layout', { x: 0, y: 0, width: 50, height: 10 });
  await dispatch(app.getByTestId('plain'), 'layout', { x: 0, y: 0, width: 70, height: 10 });
  assert.deepEqual(seen, ['focus', ['layout', 50]]);
});

test('the window\'s size and colour scheme reach the app as the desktop reports them', async () => {
  function Size() {
    const { width, height } = F.useWindowSize();
    const dark = F.useMediaQuery('(prefers-color-scheme: dark)');
    return h(Text, null, width + 'x' + height + (dark ? ' dark' : ' light'));
  }
  const app = render(h(Size));
  app.getByText('1024x768 light');
  await setWindow({ width: 500, colorScheme: 'dark' });
  app.getByText('500x768 dark');
  assert.equal(F.window.innerWidth, 500);
});

test('waitFor and findBy wait for what the app shows later, and give up with the last failure', async () => {
  function Later() {
    const [text, setText] = React.useState('Loading');
    React.useEffect(() => {
      const timer = setTimeout(() => setText('Loaded'), 60);
      return () => clearTimeout(timer);
    }, []);
    return h(Text, null, text);
  }
  const app = render(h(Later));
  assert.equal((await app.findByText('Loaded')).text, 'Loaded');
  assert.equal(await waitFor(() => app.getByText('Loaded').text), 'Loaded');
  const started = Date.now();
  await assert.rejects(app.findByText('Never', { timeout: 100 }), /No view with the text "Never"[^]*waitFor gave up after 100 ms/);
  assert.ok(Date.now() - started >= 100);
  await assert.rejects(waitFor(async () => assert.equal(1, 2), { timeout: 30 }), (error) => error.code === 'ERR_ASSERTION');
});

test('an error the app lets through fails the render, the action or the wait that meets it', async () => {
  const Broken = () => {
    throw new Error('render broke');
  };
  assert.throws(() => render(h(Broken)), /render broke/);

  let breakLater;
  function App() {
    const [late, setLate] = React.useState(false);
    return h(View, null,
      h(Button, { title: 'Throw', onClick: () => {
        throw new Error('handler broke');
      } }),
      h(Button, { title: 'Later', onClick: () => new Promise((resolve) => (breakLater = resolve)).then(() => setLate(true)) }),
      late ? h(Broken) : null);
  }
  const app = render(h(App));
  await assert.rejects(click(app.getByText('Throw')), /handler broke/);
  await click(app.getByText('Later'));
  breakLater();
  await assert.rejects(app.findByText('Never'), /render broke/);
});

test('native modules answer from the test\'s mocks, record their calls and reject as the host does', async () => {
  const upload = mockModule('RNUpload', {
    Upload: async (params) => ({ fileName: 'photo.jpg', fileExtension: 'jpg', fileSize: String(params.maxWidth) }),
    Chunk: async () => '',
  });
  mockModule('KeyValueStore', {
    getItems: (keys, callback) => setTimeout(() => callback(null, keys.map((key) => [key, key === 'theme' ? 'dark' : null]))),
  });
  mockModule('RNExport', { Export: async () => Promise.reject(moduleError('ENOENT', 'No file chosen')) });
  function App() {
    const [lines, setLines] = React.useState([]);
    const add = (line) => setLines((current) => current.concat(line));
    React.useEffect(() => {
      F.modules.RNUpload.Upload({ maxWidth: 640 }).then((file) => add(file.fileName + ' ' + file.fileSize));
      globalThis.modules.KeyValueStore.getItems(['theme', 'font'], (errors, pairs) => add(JSON.stringify(pairs)));
      F.modules.RNExport.Export('a.txt', '').catch((error) => add(error.code + ' ' + error.domain + ' ' + error.message));
    }, []);
    return h(View, null, lines.map((line) => h(Text, { key: line }, line)));
  }
  const app = render(h(App));
  await app.findByText('photo.jpg 640');
  await app.findByText('[["theme","dark"],["font",null]]');
  await app.findByText('ENOENT FernwickModuleErrorDomain No file chosen');
  assert.deepEqual(upload.calls, [{ method: 'Upload', args: [{ maxWidth: 640 }] }]);
  assert.throws(() => F.modules.RNDevice.DeviceID(), /modules\.RNDevice\.DeviceID\(\) was called, and the test did not mock it: mockModule\('RNDevice', \{ DeviceID: … \}\)/);
  assert.throws(() => mockModule('RNDevice'), /needs an object of methods/);
  // RNShell answers by itself; a mock takes its place for the methods it gives.
  assert.equal(await F.showMessage('Sure?'), 0);
  mockModule('RNShell', { alert: async () => 1 });
  assert.equal(await F.showMessage('Sure?', '', [{ text: 'No' }, { text: 'Yes' }]), 1);
  assert.equal(F.window.innerWidth, 1024);
  // The window's title and size limits are kept, and limits that contradict each other refused.
  F.document.title = 'Draft';
  await F.window.setSizeLimits({ minWidth: 480 });
  await assert.rejects(F.window.setSizeLimits({ minWidth: 500, maxWidth: 400 }), (error) => error.code === 'EINVAL');
  assert.deepEqual([globalThis.__fernwickNative.shell.title, globalThis.__fernwickNative.shell.sizeLimits],
    ['Draft', { minWidth: 480, minHeight: 0, maxWidth: 0, maxHeight: 0 }]);
  // A notification stays until it is closed; bringing the window forward answers.
  const note = new F.Notification('Saved', { body: '3 notes' });
  const closed = new Promise((resolve) => { note.onclose = resolve; });
  note.close();
  assert.equal((await closed).type, 'close');
  await F.window.focus();
  assert.deepEqual(globalThis.__fernwickNative.shell.calls.map((call) => call[0]).filter((name) => /otif|focus/.test(name)),
    ['notify', 'closeNotification', 'focusWindow']);
});

test('each test starts with no mocks, nothing on screen and the window at 1024 x 768, light, untitled', async () => {
  assert.equal(globalThis.__fernwickNative.tree().length, 0);
  assert.deepEqual([F.window.innerWidth, F.window.innerHeight, F.matchMedia('(prefers-color-scheme: light)').matches, F.document.title],
    [1024, 768, true, '']);
  assert.throws(() => F.modules.RNUpload.Upload(), /did not mock/);
  assert.equal(await F.showMessage('Sure?', '', [{ text: 'No' }, { text: 'Yes' }]), 0, 'RNShell answers by itself again');
  render(h(Text, null, 'Fresh')).getByText('Fresh');
  cleanup();
  assert.equal(globalThis.__fernwickNative.tree().length, 0);
});

test('fernwick imported before fernwick/testing is an error that says what to do', () => {
  const lib = fileURLToPath(new URL('../../js/lib/index.js', import.meta.url));
  const testing = fileURLToPath(new URL('../../js/testing/index.mjs', import.meta.url));
  assert.throws(() => execFileSync(process.execPath, ['--input-type=module', '-e',
    `await import(${JSON.stringify(lib)}); await import(${JSON.stringify(testing)});`], { stdio: 'pipe' }),
  (error) => /fernwick was imported before fernwick\/testing: import fernwick\/testing first/.test(error.stderr));
});
