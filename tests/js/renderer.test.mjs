// The React renderer against a fake of the native view host: the operations each commit sends,
// events reaching their handlers, one crossing per commit, the virtualised list and the error
// screen.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { install, settle } from '../../js/testing/native.mjs';

const fake = install();
const React = (await import('../../js/node_modules/react/index.js')).default;
const F = await import('../../js/lib/index.js');
const h = React.createElement;
const {
  View, Text, Button, TextInput, ScrollView, MouseArea, Switch, ListView, MenuBar, Menu, MenuItem, MenuSeparator, Shortcut,
  roots, createRoot, rendererStats,
} = F;

const logged = [];
console.error = (...args) => { logged.push(args.join(" ")); if (process.env.SHOW_LOG) process.stderr.write(args.join(" ") + "\n"); };
console.warn = (...args) => logged.push(args.join(' '));

let root = null;
function mount(element) {
  root = createRoot();
  root.render(element);
  return root;
}
// Sends an event as the native side would: one the view did not ask for does not arrive.
function send(tag, name, payload) {
  fake.send(tag, name, payload);
}
function ops(batches = fake.batches) {
  return batches.flat();
}
function opNames(batch) {
  return batch.map((op) => op[0]);
}

beforeEach(() => {
  fake.batches.length = 0;
  logged.length = 0;
});
afterEach(() => {
  if (root) root.unmount();
  root = null;
  roots.unmount();
  assert.deepEqual(fake.tree(), [], 'unmounting leaves the root container empty');
});

test('mounting sends one batch that creates, fills and inserts the tree', () => {
  mount(h(View, { style: [{ padding: 4 }, false, { margin: 2 }], testId: 'outer' },
    h(Text, { style: { color: 'red' } }, 'Hello ', h(Text, { style: { fontWeight: 'bold' } }, 'world')),
    h(Button, { title: 'Go', onClick: () => {} })));
  assert.equal(fake.batches.length, 1);
  const batch = fake.batches[0];
  // Every view is created before anything refers to it, and the root container gets one child.
  const created = new Set();
  for (const op of batch) {
    if (op[0] === 'create') created.add(op[1]);
    if (op[0] === 'insert') {
      assert.ok(op[1] === 0 || created.has(op[1]), 'parent created first');
      assert.ok(created.has(op[2]), 'child created first');
    }
  }
  assert.deepEqual(batch.filter((op) => op[0] === 'insert' && op[1] === 0).length, 1);
  // Raw text comes with its create, and so does a Text's own text; a mount sends no text operations.
  assert.deepEqual(batch.filter((op) => op[0] === 'create' && op[2] === '#text').map((op) => op[3]), [{ text: 'Hello ' }]);
  assert.deepEqual(batch.filter((op) => op[0] === 'create' && op[2] === 'Text').map((op) => op[4]), [undefined, 'world']);
  assert.equal(batch.filter((op) => op[0] === 'text').length, 0);
  const [outer] = fake.tree();
  assert.equal(outer.type, 'View');
  assert.deepEqual(outer.props, { style: { padding: 4, margin: 2 }, testId: 'outer' });
  const [text, button] = outer.children;
  assert.deepEqual(text, {
    type: 'Text', props: { style: { color: 'red' } },
    children: ['Hello ', { type: 'Text', props: { style: { fontWeight: 'bold' } }, children: ['world'] }],
  });
  assert.equal(button.type, 'Button');
  assert.equal(button.props.title, 'Go');
  assert.equal(button.props.onClick, true, 'handlers cross as true');
});

test('updates send only what changed: props, style keys, handlers and text', async () => {
  let set;
  function App() {
    const [state, setState] = React.useState({ n: 0, wide: false, handler: true });
    set = setState;
    return h(View, { style: { padding: 4, width: state.wide ? 200 : undefined }, testId: 'v' },
      h(Text, null, 'n=', state.n),
      h(MouseArea, { onClick: state.handler ? () => {} : undefined, testId: 'p' }));
  }
  mount(h(App));
  fake.batches.length = 0;
  set({ n: 1, wide: true, handler: true });
  await settle();
  assert.equal(fake.batches.length, 1);
  const v = fake.byTestId('v');
  // The Text's pieces of text are its own text.
  const textTag = fake.find((view) => view.type === 'Text' && view.ownText === 'n=1')[0].tag;
  assert.deepEqual(fake.batches[0].sort(), [['props', v.tag, { style: { width: 200 } }], ['text', textTag, 'n=1']].sort());

  fake.batches.length = 0;
  set({ n: 1, wide: false, handler: false });
  await settle();
  const p = fake.byTestId('p');
  assert.deepEqual(fake.batches[0].sort(), [['props', p.tag, { onClick: null }], ['props', v.tag, { style: { width: null } }]].sort());
  assert.deepEqual(v.props.style, { padding: 4 });

  fake.batches.length = 0;
  set({ n: 1, wide: false, handler: false });
  await settle();
  assert.equal(fake.batches.length, 0, 'a render that changes nothing sends nothing');
});

test('a Text of strings and numbers keeps them as its own text, through every change of its children', async () => {
  let set;
  const bold = { fontWeight: 'bold' };
  function App() {
    const [children, setChildren] = React.useState(['Row ', 7, null, false, '.', 2]);
    set = setChildren;
    return h(Text, { testId: 't' }, ...children);
  }
  mount(h(App));
  const t = fake.byTestId('t');
  assert.equal(t.ownText, 'Row 7.2');
  assert.deepEqual(fake.find((view) => view.type === '#text'), [], 'no raw text node');
  // Each step: the new children, the operations expected (null: not checked), the text shown
  // after it, and whether raw text nodes hold it (children with an element among them).
  const steps = [
    [['Row ', 8, '.', 2], [['text', t.tag, 'Row 8.2']], 'Row 8.2', false],
    [['A ', h(Text, { style: bold }, 'b')], null, 'A b', true],
    [['Row ', 9], null, 'Row 9', false],
    [[''], [['text', t.tag, '']], '', false],
    [[null, false], [], '', false],
    [['back'], [['text', t.tag, 'back']], 'back', false],
  ];
  for (const [children, expected, shown, rawNodes] of steps) {
    fake.batches.length = 0;
    set(children);
    await settle();
    if (expected) assert.deepEqual(ops(), expected, 'operations for ' + JSON.stringify(children));
    assert.equal(fake.textOf(t), shown, 'text for ' + JSON.stringify(children));
    assert.equal(fake.find((view) => view.type === '#text' && view.parent === t).length > 0, rawNodes,
      'raw text nodes for ' + JSON.stringify(children));
  }
  // An element among the children makes them children again, with their own text nodes.
  set(['x', h(Text, null, 'y'), 'z']);
  await settle();
  assert.deepEqual(fake.tree()[0].children, ['x', { type: 'Text', props: {}, children: ['y'] }, 'z']);
});

test('keyed children are moved, not recreated, and removals take whole subtrees', async () => {
  let setOrder;
  function App() {
    const [order, set] = React.useState(['a', 'b', 'c', 'd']);
    setOrder = set;
    return h(View, { testId: 'list' }, order.map((key) =>
      h(View, { key, testId: key }, h(Text, null, key.toUpperCase()))));
  }
  mount(h(App));
  const tagsBefore = Object.fromEntries(['a', 'b', 'c', 'd'].map((key) => [key, fake.byTestId(key).tag]));
  fake.batches.length = 0;
  setOrder(['d', 'a', 'c', 'b']);
  await settle();
  assert.equal(fake.batches.length, 1);
  assert.deepEqual(new Set(opNames(fake.batches[0])), new Set(['insert']), 'a reorder only moves');
  assert.deepEqual(fake.byTestId('list').children.map((child) => child.props.testId), ['d', 'a', 'c', 'b']);
  for (const key of ['a', 'b', 'c', 'd']) assert.equal(fake.byTestId(key).tag, tagsBefore[key], key + ' kept its view');

  fake.batches.length = 0;
  setOrder(['d', 'e', 'b']);
  await settle();
  const batch = fake.batches[0];
  const removes = batch.filter((op) => op[0] === 'remove');
  assert.deepEqual(removes.map((op) => op[2]).sort(), [tagsBefore.a, tagsBefore.c].sort(), 'one remove per removed subtree');
  assert.ok(fake.destroyed.has(tagsBefore.a));
  assert.deepEqual(fake.byTestId('list').children.map((child) => child.props.testId), ['d', 'e', 'b']);
  assert.deepEqual(fake.tree()[0].children.map((child) => fake.textOf(fake.byTestId(child.props.testId))), ['D', 'E', 'B']);
});

test('events reach the handler of their tag with the documented arguments', async () => {
  const seen = [];
  function App() {
    const [text, setText] = React.useState('');
    return h(View, null,
      h(Button, { testId: 'one', title: 'One', onClick: () => seen.push('one') }),
      h(Button, { testId: 'two', title: 'Two', onClick: (e) => seen.push(['two', e.type, e.target === e.currentTarget]) }),
      h(TextInput, { testId: 'input', value: text, onChange: (e) => { seen.push(['text', e.value]); setText(e.value); },
        onSubmit: (e) => seen.push(['submit', e.value]), onKeyDown: (e) => seen.push(['key', e.key, e.code, e.ctrlKey, e.repeat]) }),
      h(ScrollView, { testId: 'scroll', onScroll: ({ scrollLeft, scrollTop, scrollWidth, scrollHeight, clientWidth, clientHeight }) =>
        seen.push(['scroll', { scrollLeft, scrollTop, scrollWidth, scrollHeight, clientWidth, clientHeight }]),
        onLayout: ({ x, y, width, height }) => seen.push(['layout', { x, y, width, height }]) }),
      h(Switch, { testId: 'switch', checked: false, onChange: (e) => seen.push(['switch', e.checked]) }),
      h(Text, { testId: 'echo' }, text));
  }
  mount(h(App));
  send(fake.byTestId('two').tag, 'click', {});
  send(fake.byTestId('one').tag, 'click', {});
  send(fake.byTestId('input').tag, 'change', { text: 'hi' });
  send(fake.byTestId('input').tag, 'keyDown',
    { key: 'Enter', code: 'NumpadEnter', ctrlKey: true, shiftKey: false, altKey: false, metaKey: false, repeat: false });
  send(fake.byTestId('input').tag, 'submit', { text: 'hi' });
  send(fake.byTestId('scroll').tag, 'scroll', { x: 0, y: 30, contentWidth: 100, contentHeight: 900, width: 100, height: 300 });
  send(fake.byTestId('scroll').tag, 'layout', { x: 1, y: 2, width: 3, height: 4 });
  send(fake.byTestId('switch').tag, 'change', { checked: true });
  send(999999, 'click', {}); // an unknown tag is ignored
  await settle();
  assert.deepEqual(seen, [
    ['two', 'click', true], 'one', ['text', 'hi'], ['key', 'Enter', 'NumpadEnter', true, false], ['submit', 'hi'],
    ['scroll', { scrollLeft: 0, scrollTop: 30, scrollWidth: 100, scrollHeight: 900, clientWidth: 100, clientHeight: 300 }],
    ['layout', { x: 1, y: 2, width: 3, height: 4 }],
    ['switch', true],
  ]);
  assert.equal(fake.textOf(fake.byTestId('echo')), 'hi');
  // The switch's value stayed false in the app: the native switch is set back.
  const sw = fake.byTestId('switch');
  assert.equal(sw.props.checked, false);
  assert.ok(ops().some((op) => op[0] === 'props' && op[1] === sw.tag && op[2].checked === false));
});

test('a controlled text input that refuses a change gets the app value back', async () => {
  function App() {
    const [text, setText] = React.useState('abc');
    return h(TextInput, { testId: 'input', value: text, onChange: (e) => setText(e.value.replace(/[0-9]/g, '')) });
  }
  mount(h(App));
  const input = fake.byTestId('input');
  fake.batches.length = 0;
  send(input.tag, 'change', { text: 'abcd' });
  await settle();
  assert.deepEqual(ops(), [], 'an accepted change is not echoed (the person may have typed on)');
  assert.equal(input.props.value, 'abc', 'the fake keeps the value it was last sent');
  fake.batches.length = 0;
  send(input.tag, 'change', { text: 'abcd1' });
  await settle();
  assert.deepEqual(ops(), [['props', input.tag, { value: 'abcd' }]], 'a refused change is undone');
});

test('one crossing per commit, however many views change', async () => {
  let bump;
  function App() {
    const [n, setN] = React.useState(0);
    bump = () => setN((x) => x + 1);
    return h(View, null, Array.from({ length: 200 }, (_, i) => h(Text, { key: i, style: { opacity: n } }, String(n + i))));
  }
  mount(h(App));
  const before = rendererStats.crossings();
  bump();
  bump();
  await settle();
  assert.equal(rendererStats.crossings() - before, 1, 'two updates in one turn: one commit, one crossing');
  assert.equal(fake.lastBatch().length, 400);
  bump();
  await settle();
  bump();
  await settle();
  assert.equal(rendererStats.crossings() - before, 3);
});

test('a style object that views of one commit share crosses once in that commit', async () => {
  const row = { flexDirection: 'row', height: 20 };
  const once = { padding: 1 };
  let setCount;
  function App() {
    const [count, set] = React.useState(3);
    setCount = set;
    return h(View, { style: once }, Array.from({ length: count }, (_, i) => h(View, { key: i, style: row, testId: 'r' + i })));
  }
  mount(h(App));
  const styleOps = (batch) => batch.filter((op) => op[0] === 'style');
  const creates = fake.batches[0].filter((op) => op[0] === 'create');
  assert.deepEqual(styleOps(fake.batches[0]), [['style', 1, row]], 'sent once, when a second view uses it');
  assert.deepEqual(creates.map((op) => op[3].style), [once, row, 1, 1], 'a style used once goes as it is');
  for (let i = 0; i < 3; i++) assert.deepEqual(fake.byTestId('r' + i).props.style, row);

  // A later commit sends it again, with its keys as they are now.
  row.height = 30;
  fake.batches.length = 0;
  setCount(6);
  await settle();
  assert.deepEqual(styleOps(fake.lastBatch()), [['style', 1, row]]);
  for (let i = 3; i < 6; i++) assert.deepEqual(fake.byTestId('r' + i).props.style, { flexDirection: 'row', height: 30 });
});

test('hooks, context, fragments and updates from timers and promises', async () => {
  const Theme = React.createContext('light');
  function Clock() {
    const [ticks, setTicks] = React.useState(0);
    React.useEffect(() => {
      const timer = setInterval(() => setTicks((t) => t + 1), 1);
      return () => clearInterval(timer);
    }, []);
    return h(Text, { testId: 'ticks' }, ticks > 2 ? 'ticking' : 'waiting');
  }
  function Loaded() {
    const [value, setValue] = React.useState('loading');
    React.useEffect(() => {
      Promise.resolve('loaded').then(setValue);
    }, []);
    return h(Text, { testId: 'loaded' }, value);
  }
  function Themed() {
    return h(Text, { testId: 'theme' }, React.useContext(Theme));
  }
  mount(h(Theme.Provider, { value: 'dark' }, h(React.Fragment, null, h(Clock), h(Loaded), h(Themed))));
  await settle(30);
  assert.equal(fake.textOf(fake.byTestId('ticks')), 'ticking');
  assert.equal(fake.textOf(fake.byTestId('loaded')), 'loaded');
  assert.equal(fake.textOf(fake.byTestId('theme')), 'dark');
  assert.equal(fake.tree().length, 3, 'a fragment puts its children straight into the parent');
});

test('Suspense hides its content while a child waits and shows it when it is ready', async () => {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  let ready = false;
  promise.then(() => { ready = true; });
  function Slow() {
    if (!ready) throw promise;
    return h(Text, { testId: 'slow' }, 'ready');
  }
  function App() {
    return h(React.Suspense, { fallback: h(Text, { testId: 'fallback' }, 'Loading') }, h(View, { testId: 'content' }, h(Slow)));
  }
  mount(h(App));
  assert.ok(fake.byTestId('fallback'));
  assert.equal(fake.byTestId('slow'), undefined);
  resolve();
  await settle(400); // React holds a fallback at least 300 ms before it shows the content
  assert.equal(fake.textOf(fake.byTestId('slow')), 'ready');
  assert.equal(fake.byTestId('fallback'), undefined);
});

test('refs call native commands, sent at the end of the turn', async () => {
  const input = React.createRef();
  const scroll = React.createRef();
  mount(h(View, null, h(TextInput, { ref: input, testId: 'input' }), h(ScrollView, { ref: scroll, testId: 'scroll' })));
  fake.batches.length = 0;
  input.current.focus();
  scroll.current.scrollTo({ top: 120, behavior: 'smooth' });
  scroll.current.scrollTo(5, 6);
  scroll.current.scrollToEnd();
  assert.equal(fake.batches.length, 0);
  await settle();
  assert.deepEqual(fake.batches, [[
    ['command', fake.byTestId('input').tag, 'focus', {}],
    ['command', fake.byTestId('scroll').tag, 'scrollTo', { x: 0, y: 120, animated: true }],
    ['command', fake.byTestId('scroll').tag, 'scrollTo', { x: 5, y: 6, animated: false }],
    ['command', fake.byTestId('scroll').tag, 'scrollToEnd', { animated: false }],
  ]]);
});

test('MouseArea gives its style and children the pressed, hovered and focused states', async () => {
  mount(h(MouseArea, {
    testId: 'p',
    style: ({ pressed, hovered }) => ({ opacity: pressed ? 0.5 : 1, backgroundColor: hovered ? 'blue' : 'white' }),
  }, ({ pressed, focused }) => h(Text, { testId: 't' }, (pressed ? 'down' : 'up') + (focused ? ' focused' : ''))));
  const p = fake.byTestId('p');
  send(p.tag, 'pointerEnter');
  send(p.tag, 'pointerDown');
  send(p.tag, 'focus');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 0.5, backgroundColor: 'blue' });
  assert.equal(fake.textOf(fake.byTestId('t')), 'down focused');
  send(p.tag, 'pointerUp');
  send(p.tag, 'pointerLeave');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 1, backgroundColor: 'white' });
  root.unmount();
  mount(h(MouseArea, { testId: 'd', disabled: true, onClick: () => assert.fail('a disabled pressable is pressed') }));
  assert.equal(fake.byTestId('d').props.onClick, undefined);
  assert.equal(fake.byTestId('d').props.disabled, true);
  send(fake.byTestId('d').tag, 'click');
});

test('a view asks the native side only for the events it has handlers for', async () => {
  const fn = () => {};
  const showsState = ({ pressed }) => ({ opacity: pressed ? 0.5 : 1 });
  const flagHandlers = ['onBlur', 'onFocus', 'onPointerEnter', 'onPointerLeave', 'onPointerDown', 'onPointerUp'];
  // The element, and the handler props its host view gets.
  const cases = [
    [h(View, { testId: 'x' }), []],
    [h(View, { testId: 'x', onLayout: fn }), ['onLayout']],
    [h(Button, { testId: 'x', title: 'Go' }), []],
    [h(Button, { testId: 'x', title: 'Go', onClick: fn }), ['onClick']],
    [h(Button, { testId: 'x', title: 'Go', onClick: fn, disabled: true }), []],
    [h(Button, { testId: 'x', title: 'Go', onPointerEnter: fn }), ['onPointerEnter']],
    [h(MouseArea, { testId: 'x', onPointerDown: fn, onFocus: fn }), ['onFocus', 'onPointerDown']],
    [h(MouseArea, { testId: 'x', onPointerDown: fn, onPointerUp: fn, onPointerEnter: fn, disabled: true }), ['onPointerEnter']],
    [h(MouseArea, { testId: 'x', style: showsState }), flagHandlers],
    [h(MouseArea, { testId: 'x', onClick: fn }, ({ hovered }) => h(Text, null, hovered ? 'over' : '')), ['onClick', ...flagHandlers]],
    [h(Button, { testId: 'x', title: 'Go', style: showsState }), flagHandlers],
    [h(TextInput, { testId: 'x', value: 'a' }), []],
    [h(TextInput, { testId: 'x', onChange: fn }), ['onChange']],
    [h(Switch, { testId: 'x', value: true }), []],
  ];
  for (const [element, expected] of cases) {
    mount(element);
    const props = fake.byTestId('x').props;
    const asked = Object.keys(props).filter((key) => /^on[A-Z]/.test(key)).sort();
    const label = (element.type.name || element.type) + ' with ' + Object.keys(element.props).join(', ');
    assert.deepEqual(asked, [...expected].sort(), label);
    assert.ok(asked.every((key) => props[key] === true));
    root.unmount();
  }
  // Handlers that come and go later ask and stop asking.
  let setHandlers;
  function App() {
    const [handlers, set] = React.useState({});
    setHandlers = set;
    return h(MouseArea, { testId: 'p', ...handlers });
  }
  mount(h(App));
  const p = fake.byTestId('p');
  fake.batches.length = 0;
  setHandlers({ onPointerEnter: fn });
  await settle();
  assert.deepEqual(ops(), [['props', p.tag, { onPointerEnter: true }]]);
  fake.batches.length = 0;
  setHandlers({});
  await settle();
  assert.deepEqual(ops(), [['props', p.tag, { onPointerEnter: null }]]);
});

test('a control renders again on an interaction only when what it shows reads the flag that changed', async () => {
  const dim = ({ pressed }) => ({ opacity: pressed ? 0.5 : 1 });
  // The control, the events sent to it (even ones it did not ask for), how many times it renders
  // in all, and the style it shows at the end.
  const hovers = Array.from({ length: 10 }, () => ['pointerEnter', 'pointerLeave']).flat();
  const cases = [
    ['a plain Button', h(Button, { testId: 'x', title: 'Go', onClick: () => {} }), [...hovers, 'pointerDown', 'pointerUp', 'focus', 'blur'], 1, undefined],
    ['a Button whose style reads pressed, hovered', h(Button, { testId: 'x', title: 'Go', style: dim }), hovers, 1, { opacity: 1 }],
    ['a Button whose style reads pressed, pressed', h(Button, { testId: 'x', title: 'Go', style: dim }), [...hovers, 'pointerDown'], 2, { opacity: 0.5 }],
    ['a disabled Button pressed', h(Button, { testId: 'x', title: 'Go', style: dim, disabled: true }), ['pointerDown'], 1, { opacity: 1 }],
    ['a MouseArea whose children read focused, focused', h(MouseArea, { testId: 'x' }, ({ focused }) => h(Text, null, focused ? 'f' : '-')),
      [...hovers, 'focus', 'blur'], 3, undefined],
    ['a MouseArea whose style reads hovered', h(MouseArea, { testId: 'x', style: ({ hovered }) => ({ opacity: hovered ? 0.5 : 1 }) }),
      ['pointerEnter', 'pointerDown', 'pointerUp'], 2, { opacity: 0.5 }],
  ];
  for (const [name, control, events, renders, style] of cases) {
    let count = 0;
    mount(h(React.Profiler, { id: name, onRender: () => count++ }, control));
    const x = fake.byTestId('x');
    for (const event of events) {
      fake.dispatch(x.tag, event, {});
      await settle(0);
    }
    assert.equal(count, renders, name + ': renders');
    assert.deepEqual(x.props.style, style, name + ': style');
    root.unmount();
  }
});

test('a flag that a style reads only after it changed still shows what the control reported', async () => {
  // `hovered` is read only while pressed: the hover before the press must still count.
  const seen = [];
  mount(h(MouseArea, {
    testId: 'p',
    onPointerDown: () => seen.push('pointerDown'),
    style: (state) => ({ opacity: state.pressed && state.hovered ? 0.5 : 1 }),
  }));
  const p = fake.byTestId('p');
  send(p.tag, 'pointerEnter');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 1 });
  send(p.tag, 'pointerDown');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 0.5 });
  assert.deepEqual(seen, ['pointerDown'], 'the caller\'s own handler still hears its event');
});

test('a view knows whether it has the focus without an onFocus handler', async () => {
  const input = React.createRef();
  const button = React.createRef();
  mount(h(View, null, h(TextInput, { ref: input, testId: 'input' }), h(Button, { ref: button, testId: 'button', title: 'Go' })));
  for (const [ref, testId] of [[input, 'input'], [button, 'button']]) {
    const tag = fake.byTestId(testId).tag;
    assert.ok(fake.send(tag, 'focus'), 'focus crosses to every view');
    assert.equal(ref.current.isFocused(), true, testId);
    send(tag, 'blur');
    assert.equal(ref.current.isFocused(), false, testId);
  }
});

test('ListView keeps only the visible rows as views, wherever it is scrolled', async () => {
  const data = Array.from({ length: 100000 }, (_, i) => ({ id: 'row' + i, n: i }));
  const listRef = React.createRef();
  mount(h(ListView, {
    ref: listRef, testId: 'list', data, itemHeight: 20, itemKey: (item) => item.id,
    delegate: ({ item }) => h(Text, null, 'Row ' + item.n),
  }));
  const list = fake.byTestId('list');
  send(list.tag, 'layout', { x: 0, y: 0, width: 300, height: 400 });
  await settle();
  const rows = () => list.children.slice(1, -1).map((row) => fake.textOf(row));
  const spacers = () => [list.children[0].props.style.height, list.children[list.children.length - 1].props.style.height];
  const total = () => spacers()[0] + spacers()[1] + (list.children.length - 2) * 20;

  assert.ok(list.children.length - 2 <= 100, 'rows at the top: ' + (list.children.length - 2));
  assert.equal(rows()[0], 'Row 0');
  assert.equal(total(), 2000000);

  send(list.tag, 'scroll', { x: 0, y: 1000000, contentWidth: 300, contentHeight: 2000000, width: 300, height: 400 });
  await settle();
  const middle = rows();
  assert.ok(middle.length <= 80, 'rows in the middle: ' + middle.length);
  assert.ok(middle.includes('Row 50000') && middle.includes('Row 50019'), 'the visible rows exist');
  assert.equal(spacers()[0], Number(middle[0].slice(4)) * 20, 'the spacer above stands for the rows above');
  assert.equal(total(), 2000000);

  // A small scroll inside the rendered rows renders nothing.
  fake.batches.length = 0;
  send(list.tag, 'scroll', { x: 0, y: 1000040, contentWidth: 300, contentHeight: 2000000, width: 300, height: 400 });
  await settle();
  assert.equal(fake.batches.length, 0);

  send(list.tag, 'scroll', { x: 0, y: 2000000 - 400, contentWidth: 300, contentHeight: 2000000, width: 300, height: 400 });
  await settle();
  assert.equal(rows()[rows().length - 1], 'Row 99999');
  assert.ok(fake.find(() => true).length < 300, 'views in all: ' + fake.find(() => true).length);

  fake.batches.length = 0;
  listRef.current.scrollToItem(500);
  await settle();
  assert.deepEqual(ops(), [['command', list.tag, 'scrollTo', { x: 0, y: 10000, animated: false }]]);
});

test('ListView measures rows of unknown height and places them by their measured size', async () => {
  const data = Array.from({ length: 1000 }, (_, i) => i);
  mount(h(ListView, { testId: 'list', data, estimatedItemHeight: 10, delegate: ({ item }) => h(Text, null, String(item)) }));
  const list = fake.byTestId('list');
  send(list.tag, 'layout', { x: 0, y: 0, width: 300, height: 100 });
  await settle();
  const rows = list.children.slice(1, -1);
  assert.ok(rows.every((row) => row.props.onLayout === true));
  for (const row of rows) send(row.tag, 'layout', { x: 0, y: 0, width: 300, height: 30 });
  await settle();
  const after = list.children[list.children.length - 1].props.style.height;
  const shown = list.children.length - 2;
  // Measured rows count 30, the others still 10.
  assert.equal(after + list.children[0].props.style.height + rows.length * 30 + (shown - rows.length) * 10, rows.length * 30 + (1000 - rows.length) * 10);
});

test('an error while rendering shows the error screen, and the app is back once a render succeeds', async () => {
  let broken = true;
  function App() {
    if (broken) throw new Error('the render failed');
    return h(Text, { testId: 'fine' }, 'fine');
  }
  roots.mount('Broken', App);
  roots.run('Broken', { initialProps: {} });
  await settle();
  const screen = fake.byTestId('fernwick-error-screen');
  assert.ok(screen, 'the error screen shows');
  assert.equal(fake.textOf(fake.byTestId('fernwick-error-message')), 'the render failed');
  assert.ok(logged.some((line) => line.includes('the render failed') && line.includes('Uncaught')), logged.join('\n'));
  broken = false;
  const retry = fake.find((view) => view.type === 'Button' && view.props.title === 'Try again')[0];
  send(retry.tag, 'click', {});
  await settle();
  assert.equal(fake.byTestId('fernwick-error-screen'), undefined);
  assert.equal(fake.textOf(fake.byTestId('fine')), 'fine');
});

test('a released app shows its people a plain error screen: Restart starts it afresh, Copy details copies the stack', async () => {
  const previousMode = process.env.NODE_ENV;
  const previousMap = globalThis.__fernwickMapStack;
  process.env.NODE_ENV = 'production';
  // The host maps bundle frames to the author's files; the component stack goes through it too.
  globalThis.__fernwickMapStack = (stack) => stack.replace(/renderer\.test\.mjs/g, 'App.tsx');
  try {
    let broken = false;
    function Part() {
      if (broken) throw new Error('internal detail the person need not read');
      return h(Text, { testId: 'part' }, 'part');
    }
    function App() {
      const [n, setN] = React.useState(0);
      return h(View, null,
        h(Text, { testId: 'n' }, String(n)),
        h(Button, { testId: 'inc', title: '+', onClick: () => setN(n + 1) }),
        h(Button, { testId: 'break', title: 'break', onClick: () => { broken = true; setN(n + 1); } }),
        h(Part));
    }
    roots.mount('Released', App);
    roots.run('Released', {});
    send(fake.byTestId('inc').tag, 'click', {});
    send(fake.byTestId('break').tag, 'click', {});
    await settle();
    assert.ok(fake.byTestId('fernwick-error-screen'), 'the error screen shows');
    const shown = fake.find((view) => view.type === 'Text').map((view) => fake.textOf(view)).join('\n');
    assert.match(shown, /Something went wrong/);
    assert.match(fake.textOf(fake.byTestId('fernwick-error-message')), /Restart it to carry on/);
    assert.ok(!shown.includes('internal detail') && !shown.includes('App.tsx'), 'no message or stack on the screen: ' + shown);
    const titles = fake.find((view) => view.type === 'Button').map((view) => view.props.title);
    assert.deepEqual(titles, ['Restart', 'Copy details']);

    fake.shell.calls.length = 0;
    send(fake.find((view) => view.props.title === 'Copy details')[0].tag, 'click', {});
    await settle();
    const copied = fake.shell.calls.find((call) => call[0] === 'setClipboard');
    assert.ok(copied, 'Copy details writes to the clipboard');
    assert.match(copied[1], /^Uncaught error in rendering: internal detail the person need not read/);
    assert.match(copied[1], /Components:[\s\S]*Part[\s\S]*App\.tsx/, 'the component stack, mapped: ' + copied[1]);
    assert.match(fake.find((view) => view.type === 'Text').map((view) => fake.textOf(view)).join('\n'), /on the clipboard/);

    broken = false;
    send(fake.find((view) => view.props.title === 'Restart')[0].tag, 'click', {});
    await settle();
    assert.equal(fake.byTestId('fernwick-error-screen'), undefined);
    assert.equal(fake.textOf(fake.byTestId('n')), '0', 'Restart starts the app afresh');
  } finally {
    fake.shell.calls.length = 0;
    process.env.NODE_ENV = previousMode;
    if (previousMode === undefined) delete process.env.NODE_ENV;
    globalThis.__fernwickMapStack = previousMap;
  }
});

test('an error that the app\'s own boundary catches stays in the app', async () => {
  class Boundary extends React.Component {
    constructor(props) {
      super(props);
      this.state = { failed: false };
    }
    static getDerivedStateFromError() {
      return { failed: true };
    }
    render() {
      return this.state.failed ? h(Text, { testId: 'own' }, 'own fallback') : this.props.children;
    }
  }
  function Fails() {
    throw new Error('caught inside');
  }
  roots.mount('Caught', () => h(Boundary, null, h(Fails)));
  roots.run('Caught', {});
  await settle();
  assert.equal(fake.textOf(fake.byTestId('own')), 'own fallback');
  assert.equal(fake.byTestId('fernwick-error-screen'), undefined);
  assert.ok(logged.some((line) => line.startsWith('Error caught by an error boundary: caught inside')), logged.join('\n'));
});

test('an error in an event handler shows the error screen over the app, which keeps its state', async () => {
  function App() {
    const [n, setN] = React.useState(0);
    return h(View, null,
      h(Text, { testId: 'n' }, String(n)),
      h(Button, { testId: 'inc', title: '+', onClick: () => setN(n + 1) }),
      h(Button, { testId: 'bad', title: '!', onClick: () => { throw new TypeError('the handler failed'); } }));
  }
  roots.mount('Handler', App);
  roots.run('Handler', {});
  send(fake.byTestId('inc').tag, 'click', {});
  send(fake.byTestId('bad').tag, 'click', {});
  await settle();
  assert.equal(fake.textOf(fake.byTestId('fernwick-error-message')), 'the handler failed');
  assert.ok(logged.some((line) => line.includes('onClick') && line.includes('the handler failed')));
  assert.equal(fake.textOf(fake.byTestId('n')), '1');
  send(fake.find((view) => view.props.title === 'Dismiss')[0].tag, 'click', {});
  await settle();
  assert.equal(fake.byTestId('fernwick-error-screen'), undefined);
  assert.equal(fake.textOf(fake.byTestId('n')), '1');
});

test('the window size and appearance reach window, matchMedia and the hooks', async () => {
  function App() {
    const { width, height } = F.useWindowSize();
    const dark = F.useMediaQuery('(prefers-color-scheme: dark)');
    return h(Text, { testId: 'size' }, width + 'x' + height + ' ' + (dark ? 'dark' : 'light'));
  }
  const resizes = [];
  const onResize = (event) => resizes.push([event.type, F.window.innerWidth, F.window.innerHeight]);
  F.window.addEventListener('resize', onResize);
  const dark = F.matchMedia('(prefers-color-scheme: dark)');
  const light = F.matchMedia('(prefers-color-scheme: light)');
  const changes = [];
  const onChange = { handleEvent: (event) => changes.push([event.type, event.media, event.matches]) };
  dark.addEventListener('change', onChange);
  mount(h(App));
  send(0, 'windowSize', { width: 800, height: 600 });
  send(0, 'windowSize', { width: 800, height: 600 }); // the same size again: no resize
  send(0, 'appearance', { colorScheme: 'dark' });
  await settle();
  assert.equal(fake.textOf(fake.byTestId('size')), '800x600 dark');
  assert.deepEqual([F.window.innerWidth, F.window.innerHeight, F.window.devicePixelRatio], [800, 600, 1]);
  assert.deepEqual(resizes, [['resize', 800, 600]]);
  assert.deepEqual([dark.matches, light.matches, dark.media], [true, false, '(prefers-color-scheme: dark)']);
  assert.deepEqual(changes, [['change', '(prefers-color-scheme: dark)', true]]);
  F.window.removeEventListener('resize', onResize);
  dark.removeEventListener('change', onChange);
  send(0, 'windowSize', { width: 640, height: 480 });
  send(0, 'appearance', { colorScheme: 'light' });
  await settle();
  assert.equal(resizes.length, 1, 'a removed resize listener hears nothing');
  assert.equal(changes.length, 1, 'a removed change listener hears nothing');
  assert.deepEqual([dark.matches, light.matches], [false, true]);
  assert.equal(fake.textOf(fake.byTestId('size')), '640x480 light');
});

test('showMessage, clipboard and open go through RNShell', async () => {
  let pressed = '';
  fake.shell.alertAnswer = 1;
  const index = await F.showMessage('Title', 'Message', [
    { text: 'Cancel', style: 'cancel' }, { text: 'Delete', style: 'destructive', onClick: () => { pressed = 'delete'; } },
  ]);
  assert.equal(index, 1);
  assert.equal(pressed, 'delete');
  await F.clipboard.writeText('copied');
  assert.equal(await F.clipboard.readText(), 'copied');
  await F.open('https://example.com/');
  await assert.rejects(F.open('javascript:alert(1)'));
  assert.deepEqual([F.canOpen('mailto:ada@example.com'), F.canOpen('javascript:alert(1)')], [true, false]);
  assert.deepEqual(fake.shell.calls, [
    ['alert', 'Title', 'Message', [{ text: 'Cancel', style: 'cancel' }, { text: 'Delete', style: 'destructive' }]], ['setClipboard', 'copied'], ['openURL', 'https://example.com/'],
  ]);
});

test('mergeStyle merges lists and skips what is not a style', () => {
  assert.deepEqual(F.mergeStyle([{ a: 1, b: 2 }, null, [false, { b: 3 }, [{ c: undefined, d: 4 }]]]), { a: 1, b: 3, d: 4 });
  assert.deepEqual(F.mergeStyle(undefined), {});
});

test('menus, their items and shortcuts are views of the tree: their props cross, their events come back', async () => {
  const seen = [];
  function App() {
    const [wrap, setWrap] = React.useState(false);
    const [shown, setShown] = React.useState(true);
    return h(View, { testId: 'page' },
      h(MenuBar, null,
        h(Menu, { title: '&File', testId: 'file' },
          h(MenuItem, { testId: 'new', text: '&New', shortcut: 'Ctrl+N', onClick: (e) => seen.push(['new', e.checked]) }),
          h(MenuSeparator),
          shown && h(MenuItem, { testId: 'quit', role: 'quit' })),
        h(Menu, { title: '&View' },
          h(MenuItem, { testId: 'wrap', text: 'Wrap', checked: wrap, onClick: (e) => { seen.push(['wrap', e.checked]); setWrap(e.checked); } }),
          h(MenuItem, { testId: 'stuck', text: 'Stuck', checked: false, onClick: (e) => seen.push(['stuck', e.checked]) }),
          h(MenuItem, { testId: 'hide', text: 'Hide quit', onClick: () => setShown(false) }))),
      h(Menu, { testId: 'context' }, h(MenuItem, { text: 'Delete', testId: 'delete' })),
      h(Shortcut, { testId: 'shortcut', sequence: 'Ctrl+Shift+K', onActivated: (e) => seen.push(['shortcut', e.type]) }));
  }
  mount(h(App));
  const bar = fake.byTestId('file');
  assert.equal(bar.type, 'Menu');
  assert.deepEqual(fake.byTestId('new').props, { testId: 'new', text: '&New', shortcut: 'Ctrl+N', onClick: true });
  assert.equal(fake.byTestId('quit').props.role, 'quit');
  assert.equal(fake.byTestId('context').type, 'Menu');
  assert.equal(fake.byTestId('shortcut').props.sequence, 'Ctrl+Shift+K');

  send(fake.byTestId('new').tag, 'click', {});
  send(fake.byTestId('wrap').tag, 'click', { checked: true });
  send(fake.byTestId('stuck').tag, 'click', { checked: true });
  send(fake.byTestId('shortcut').tag, 'activated', {});
  await settle();
  assert.deepEqual(seen, [['new', undefined], ['wrap', true], ['stuck', true], ['shortcut', 'activated']]);
  // The item the app followed keeps the check the person gave it; the one it did not is set back.
  const wrap = fake.byTestId('wrap');
  const stuck = fake.byTestId('stuck');
  assert.ok(!ops().some((op) => op[0] === 'props' && op[1] === wrap.tag && op[2].checked === true),
    'a check that follows the item is not sent back');
  assert.equal(stuck.props.checked, false);
  assert.ok(ops().some((op) => op[0] === 'props' && op[1] === stuck.tag && op[2].checked === false));

  // An item that goes is removed from its menu.
  const quitTag = fake.byTestId('quit').tag;
  send(fake.byTestId('hide').tag, 'click', {});
  await settle();
  assert.ok(ops().some((op) => op[0] === 'remove' && op[2] === quitTag));
});
