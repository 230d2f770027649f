// The React renderer against a fake of the native view host: the operations each commit sends,
// events reaching their handlers, one crossing per commit, the virtualised list and the error
// screen.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { install, settle } from './fake-native.mjs';

const fake = install();
const React = (await import('../../js/node_modules/react/index.js')).default;
const F = await import('../../js/lib/index.js');
const h = React.createElement;
const { View, Text, Button, TextInput, ScrollView, Pressable, Switch, List, AppRegistry, createRoot, rendererStats } = F;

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
  AppRegistry.unmountApplication();
  assert.deepEqual(fake.tree(), [], 'unmounting leaves the root container empty');
});

test('mounting sends one batch that creates, fills and inserts the tree', () => {
  mount(h(View, { style: [{ padding: 4 }, false, { margin: 2 }], testID: 'outer' },
    h(Text, { style: { color: 'red' } }, 'Hello ', h(Text, { style: { fontWeight: 'bold' } }, 'world')),
    h(Button, { title: 'Go', onPress: () => {} })));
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
  assert.deepEqual(outer.props, { style: { padding: 4, margin: 2 }, testID: 'outer' });
  const [text, button] = outer.children;
  assert.deepEqual(text, {
    type: 'Text', props: { style: { color: 'red' } },
    children: ['Hello ', { type: 'Text', props: { style: { fontWeight: 'bold' } }, children: ['world'] }],
  });
  assert.equal(button.type, 'Button');
  assert.equal(button.props.title, 'Go');
  assert.equal(button.props.onPress, true, 'handlers cross as true');
});

test('updates send only what changed: props, style keys, handlers and text', async () => {
  let set;
  function App() {
    const [state, setState] = React.useState({ n: 0, wide: false, handler: true });
    set = setState;
    return h(View, { style: { padding: 4, width: state.wide ? 200 : undefined }, testID: 'v' },
      h(Text, null, 'n=', state.n),
      h(Pressable, { onPress: state.handler ? () => {} : undefined, testID: 'p' }));
  }
  mount(h(App));
  fake.batches.length = 0;
  set({ n: 1, wide: true, handler: true });
  await settle();
  assert.equal(fake.batches.length, 1);
  const v = fake.byTestID('v');
  // The Text's pieces of text are its own text.
  const textTag = fake.find((view) => view.type === 'Text' && view.ownText === 'n=1')[0].tag;
  assert.deepEqual(fake.batches[0].sort(), [['props', v.tag, { style: { width: 200 } }], ['text', textTag, 'n=1']].sort());

  fake.batches.length = 0;
  set({ n: 1, wide: false, handler: false });
  await settle();
  const p = fake.byTestID('p');
  assert.deepEqual(fake.batches[0].sort(), [['props', p.tag, { onPress: null }], ['props', v.tag, { style: { width: null } }]].sort());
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
    return h(Text, { testID: 't' }, ...children);
  }
  mount(h(App));
  const t = fake.byTestID('t');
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
    return h(View, { testID: 'list' }, order.map((key) =>
      h(View, { key, testID: key }, h(Text, null, key.toUpperCase()))));
  }
  mount(h(App));
  const tagsBefore = Object.fromEntries(['a', 'b', 'c', 'd'].map((key) => [key, fake.byTestID(key).tag]));
  fake.batches.length = 0;
  setOrder(['d', 'a', 'c', 'b']);
  await settle();
  assert.equal(fake.batches.length, 1);
  assert.deepEqual(new Set(opNames(fake.batches[0])), new Set(['insert']), 'a reorder only moves');
  assert.deepEqual(fake.byTestID('list').children.map((child) => child.props.testID), ['d', 'a', 'c', 'b']);
  for (const key of ['a', 'b', 'c', 'd']) assert.equal(fake.byTestID(key).tag, tagsBefore[key], key + ' kept its view');

  fake.batches.length = 0;
  setOrder(['d', 'e', 'b']);
  await settle();
  const batch = fake.batches[0];
  const removes = batch.filter((op) => op[0] === 'remove');
  assert.deepEqual(removes.map((op) => op[2]).sort(), [tagsBefore.a, tagsBefore.c].sort(), 'one remove per removed subtree');
  assert.ok(fake.destroyed.has(tagsBefore.a));
  assert.deepEqual(fake.byTestID('list').children.map((child) => child.props.testID), ['d', 'e', 'b']);
  assert.deepEqual(fake.tree()[0].children.map((child) => fake.textOf(fake.byTestID(child.props.testID))), ['D', 'E', 'B']);
});

test('events reach the handler of their tag with the documented arguments', async () => {
  const seen = [];
  function App() {
    const [text, setText] = React.useState('');
    return h(View, null,
      h(Button, { testID: 'one', title: 'One', onPress: () => seen.push('one') }),
      h(Button, { testID: 'two', title: 'Two', onPress: (e) => seen.push(['two', e.nativeEvent]) }),
      h(TextInput, { testID: 'input', value: text, onChangeText: (t) => { seen.push(['text', t]); setText(t); },
        onSubmitEditing: (e) => seen.push(['submit', e.nativeEvent.text]), onKeyPress: (e) => seen.push(['key', e.nativeEvent.key]) }),
      h(ScrollView, { testID: 'scroll', onScroll: (e) => seen.push(['scroll', e.nativeEvent]),
        onLayout: (e) => seen.push(['layout', e.nativeEvent.layout]) }),
      h(Switch, { testID: 'switch', value: false, onValueChange: (v) => seen.push(['switch', v]) }),
      h(Text, { testID: 'echo' }, text));
  }
  mount(h(App));
  send(fake.byTestID('two').tag, 'press', {});
  send(fake.byTestID('one').tag, 'press', {});
  send(fake.byTestID('input').tag, 'changeText', { text: 'hi' });
  send(fake.byTestID('input').tag, 'keyPress', { key: 'Enter' });
  send(fake.byTestID('input').tag, 'submitEditing', { text: 'hi' });
  send(fake.byTestID('scroll').tag, 'scroll', { x: 0, y: 30, contentWidth: 100, contentHeight: 900, width: 100, height: 300 });
  send(fake.byTestID('scroll').tag, 'layout', { x: 1, y: 2, width: 3, height: 4 });
  send(fake.byTestID('switch').tag, 'valueChange', { value: true });
  send(999999, 'press', {}); // an unknown tag is ignored
  await settle();
  assert.deepEqual(seen, [
    ['two', {}], 'one', ['text', 'hi'], ['key', 'Enter'], ['submit', 'hi'],
    ['scroll', { contentOffset: { x: 0, y: 30 }, contentSize: { width: 100, height: 900 }, layoutMeasurement: { width: 100, height: 300 } }],
    ['layout', { x: 1, y: 2, width: 3, height: 4 }],
    ['switch', true],
  ]);
  assert.equal(fake.textOf(fake.byTestID('echo')), 'hi');
  // The switch's value stayed false in the app: the native switch is set back.
  const sw = fake.byTestID('switch');
  assert.equal(sw.props.value, false);
  assert.ok(ops().some((op) => op[0] === 'props' && op[1] === sw.tag && op[2].value === false));
});

test('a controlled text input that refuses a change gets the app value back', async () => {
  function App() {
    const [text, setText] = React.useState('abc');
    return h(TextInput, { testID: 'input', value: text, onChangeText: (t) => setText(t.replace(/[0-9]/g, '')) });
  }
  mount(h(App));
  const input = fake.byTestID('input');
  fake.batches.length = 0;
  send(input.tag, 'changeText', { text: 'abcd' });
  await settle();
  assert.deepEqual(ops(), [], 'an accepted change is not echoed (the person may have typed on)');
  assert.equal(input.props.value, 'abc', 'the fake keeps the value it was last sent');
  fake.batches.length = 0;
  send(input.tag, 'changeText', { text: 'abcd1' });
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
    return h(View, { style: once }, Array.from({ length: count }, (_, i) => h(View, { key: i, style: row, testID: 'r' + i })));
  }
  mount(h(App));
  const styleOps = (batch) => batch.filter((op) => op[0] === 'style');
  const creates = fake.batches[0].filter((op) => op[0] === 'create');
  assert.deepEqual(styleOps(fake.batches[0]), [['style', 1, row]], 'sent once, when a second view uses it');
  assert.deepEqual(creates.map((op) => op[3].style), [once, row, 1, 1], 'a style used once goes as it is');
  for (let i = 0; i < 3; i++) assert.deepEqual(fake.byTestID('r' + i).props.style, row);

  // A later commit sends it again, with its keys as they are now.
  row.height = 30;
  fake.batches.length = 0;
  setCount(6);
  await settle();
  assert.deepEqual(styleOps(fake.lastBatch()), [['style', 1, row]]);
  for (let i = 3; i < 6; i++) assert.deepEqual(fake.byTestID('r' + i).props.style, { flexDirection: 'row', height: 30 });
});

test('hooks, context, fragments and updates from timers and promises', async () => {
  const Theme = React.createContext('light');
  function Clock() {
    const [ticks, setTicks] = React.useState(0);
    React.useEffect(() => {
      const timer = setInterval(() => setTicks((t) => t + 1), 1);
      return () => clearInterval(timer);
    }, []);
    return h(Text, { testID: 'ticks' }, ticks > 2 ? 'ticking' : 'waiting');
  }
  function Loaded() {
    const [value, setValue] = React.useState('loading');
    React.useEffect(() => {
      Promise.resolve('loaded').then(setValue);
    }, []);
    return h(Text, { testID: 'loaded' }, value);
  }
  function Themed() {
    return h(Text, { testID: 'theme' }, React.useContext(Theme));
  }
  mount(h(Theme.Provider, { value: 'dark' }, h(React.Fragment, null, h(Clock), h(Loaded), h(Themed))));
  await settle(30);
  assert.equal(fake.textOf(fake.byTestID('ticks')), 'ticking');
  assert.equal(fake.textOf(fake.byTestID('loaded')), 'loaded');
  assert.equal(fake.textOf(fake.byTestID('theme')), 'dark');
  assert.equal(fake.tree().length, 3, 'a fragment puts its children straight into the parent');
});

test('Suspense hides its content while a child waits and shows it when it is ready', async () => {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  let ready = false;
  promise.then(() => { ready = true; });
  function Slow() {
    if (!ready) throw promise;
    return h(Text, { testID: 'slow' }, 'ready');
  }
  function App() {
    return h(React.Suspense, { fallback: h(Text, { testID: 'fallback' }, 'Loading') }, h(View, { testID: 'content' }, h(Slow)));
  }
  mount(h(App));
  assert.ok(fake.byTestID('fallback'));
  assert.equal(fake.byTestID('slow'), undefined);
  resolve();
  await settle(400); // React holds a fallback at least 300 ms before it shows the content
  assert.equal(fake.textOf(fake.byTestID('slow')), 'ready');
  assert.equal(fake.byTestID('fallback'), undefined);
});

test('refs call native commands, sent at the end of the turn', async () => {
  const input = React.createRef();
  const scroll = React.createRef();
  mount(h(View, null, h(TextInput, { ref: input, testID: 'input' }), h(ScrollView, { ref: scroll, testID: 'scroll' })));
  fake.batches.length = 0;
  input.current.focus();
  scroll.current.scrollTo({ y: 120 });
  scroll.current.scrollToEnd({ animated: false });
  assert.equal(fake.batches.length, 0);
  await settle();
  assert.deepEqual(fake.batches, [[
    ['command', fake.byTestID('input').tag, 'focus', {}],
    ['command', fake.byTestID('scroll').tag, 'scrollTo', { x: 0, y: 120, animated: true }],
    ['command', fake.byTestID('scroll').tag, 'scrollToEnd', { animated: false }],
  ]]);
});

test('Pressable gives its style and children the pressed, hovered and focused states', async () => {
  mount(h(Pressable, {
    testID: 'p',
    style: ({ pressed, hovered }) => ({ opacity: pressed ? 0.5 : 1, backgroundColor: hovered ? 'blue' : 'white' }),
  }, ({ pressed, focused }) => h(Text, { testID: 't' }, (pressed ? 'down' : 'up') + (focused ? ' focused' : ''))));
  const p = fake.byTestID('p');
  send(p.tag, 'hoverIn');
  send(p.tag, 'pressIn');
  send(p.tag, 'focus');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 0.5, backgroundColor: 'blue' });
  assert.equal(fake.textOf(fake.byTestID('t')), 'down focused');
  send(p.tag, 'pressOut');
  send(p.tag, 'hoverOut');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 1, backgroundColor: 'white' });
  root.unmount();
  mount(h(Pressable, { testID: 'd', disabled: true, onPress: () => assert.fail('a disabled pressable is pressed') }));
  assert.equal(fake.byTestID('d').props.onPress, undefined);
  assert.equal(fake.byTestID('d').props.disabled, true);
  send(fake.byTestID('d').tag, 'press');
});

test('a view asks the native side only for the events it has handlers for', async () => {
  const fn = () => {};
  const showsState = ({ pressed }) => ({ opacity: pressed ? 0.5 : 1 });
  const flagHandlers = ['onBlur', 'onFocus', 'onHoverIn', 'onHoverOut', 'onPressIn', 'onPressOut'];
  // The element, and the handler props its host view gets.
  const cases = [
    [h(View, { testID: 'x' }), []],
    [h(View, { testID: 'x', onLayout: fn }), ['onLayout']],
    [h(Button, { testID: 'x', title: 'Go' }), []],
    [h(Button, { testID: 'x', title: 'Go', onPress: fn }), ['onPress']],
    [h(Button, { testID: 'x', title: 'Go', onPress: fn, disabled: true }), []],
    [h(Button, { testID: 'x', title: 'Go', onHoverIn: fn }), ['onHoverIn']],
    [h(Pressable, { testID: 'x', onPressIn: fn, onFocus: fn }), ['onFocus', 'onPressIn']],
    [h(Pressable, { testID: 'x', onPressIn: fn, onPressOut: fn, onHoverIn: fn, disabled: true }), ['onHoverIn']],
    [h(Pressable, { testID: 'x', style: showsState }), flagHandlers],
    [h(Pressable, { testID: 'x', onPress: fn }, ({ hovered }) => h(Text, null, hovered ? 'over' : '')), ['onPress', ...flagHandlers]],
    [h(Button, { testID: 'x', title: 'Go', style: showsState }), flagHandlers],
    [h(TextInput, { testID: 'x', value: 'a' }), []],
    [h(TextInput, { testID: 'x', onChangeText: fn }), ['onChangeText']],
    [h(Switch, { testID: 'x', value: true }), []],
  ];
  for (const [element, expected] of cases) {
    mount(element);
    const props = fake.byTestID('x').props;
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
    return h(Pressable, { testID: 'p', ...handlers });
  }
  mount(h(App));
  const p = fake.byTestID('p');
  fake.batches.length = 0;
  setHandlers({ onHoverIn: fn });
  await settle();
  assert.deepEqual(ops(), [['props', p.tag, { onHoverIn: true }]]);
  fake.batches.length = 0;
  setHandlers({});
  await settle();
  assert.deepEqual(ops(), [['props', p.tag, { onHoverIn: null }]]);
});

test('a control renders again on an interaction only when what it shows reads the flag that changed', async () => {
  const dim = ({ pressed }) => ({ opacity: pressed ? 0.5 : 1 });
  // The control, the events sent to it (even ones it did not ask for), how many times it renders
  // in all, and the style it shows at the end.
  const hovers = Array.from({ length: 10 }, () => ['hoverIn', 'hoverOut']).flat();
  const cases = [
    ['a plain Button', h(Button, { testID: 'x', title: 'Go', onPress: () => {} }), [...hovers, 'pressIn', 'pressOut', 'focus', 'blur'], 1, undefined],
    ['a Button whose style reads pressed, hovered', h(Button, { testID: 'x', title: 'Go', style: dim }), hovers, 1, { opacity: 1 }],
    ['a Button whose style reads pressed, pressed', h(Button, { testID: 'x', title: 'Go', style: dim }), [...hovers, 'pressIn'], 2, { opacity: 0.5 }],
    ['a disabled Button pressed', h(Button, { testID: 'x', title: 'Go', style: dim, disabled: true }), ['pressIn'], 1, { opacity: 1 }],
    ['a Pressable whose children read focused, focused', h(Pressable, { testID: 'x' }, ({ focused }) => h(Text, null, focused ? 'f' : '-')),
      [...hovers, 'focus', 'blur'], 3, undefined],
    ['a Pressable whose style reads hovered', h(Pressable, { testID: 'x', style: ({ hovered }) => ({ opacity: hovered ? 0.5 : 1 }) }),
      ['hoverIn', 'pressIn', 'pressOut'], 2, { opacity: 0.5 }],
  ];
  for (const [name, control, events, renders, style] of cases) {
    let count = 0;
    mount(h(React.Profiler, { id: name, onRender: () => count++ }, control));
    const x = fake.byTestID('x');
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
  mount(h(Pressable, {
    testID: 'p',
    onPressIn: () => seen.push('pressIn'),
    style: (state) => ({ opacity: state.pressed && state.hovered ? 0.5 : 1 }),
  }));
  const p = fake.byTestID('p');
  send(p.tag, 'hoverIn');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 1 });
  send(p.tag, 'pressIn');
  await settle();
  assert.deepEqual(p.props.style, { opacity: 0.5 });
  assert.deepEqual(seen, ['pressIn'], 'the caller\'s own handler still hears its event');
});

test('a view knows whether it has the focus without an onFocus handler', async () => {
  const input = React.createRef();
  const button = React.createRef();
  mount(h(View, null, h(TextInput, { ref: input, testID: 'input' }), h(Button, { ref: button, testID: 'button', title: 'Go' })));
  for (const [ref, testID] of [[input, 'input'], [button, 'button']]) {
    const tag = fake.byTestID(testID).tag;
    assert.ok(fake.send(tag, 'focus'), 'focus crosses to every view');
    assert.equal(ref.current.isFocused(), true, testID);
    send(tag, 'blur');
    assert.equal(ref.current.isFocused(), false, testID);
  }
});

test('List keeps only the visible rows as views, wherever it is scrolled', async () => {
  const data = Array.from({ length: 100000 }, (_, i) => ({ id: 'row' + i, n: i }));
  const listRef = React.createRef();
  mount(h(List, {
    ref: listRef, testID: 'list', data, itemHeight: 20, keyExtractor: (item) => item.id,
    renderItem: ({ item }) => h(Text, null, 'Row ' + item.n),
  }));
  const list = fake.byTestID('list');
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
  listRef.current.scrollToIndex({ index: 500, animated: false });
  await settle();
  assert.deepEqual(ops(), [['command', list.tag, 'scrollTo', { x: 0, y: 10000, animated: false }]]);
});

test('List measures rows of unknown height and places them by their measured size', async () => {
  const data = Array.from({ length: 1000 }, (_, i) => i);
  mount(h(List, { testID: 'list', data, estimatedItemHeight: 10, renderItem: ({ item }) => h(Text, null, String(item)) }));
  const list = fake.byTestID('list');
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
    return h(Text, { testID: 'fine' }, 'fine');
  }
  AppRegistry.registerComponent('Broken', () => App);
  AppRegistry.runApplication('Broken', { initialProps: {} });
  await settle();
  const screen = fake.byTestID('fernwick-error-screen');
  assert.ok(screen, 'the error screen shows');
  assert.equal(fake.textOf(fake.byTestID('fernwick-error-message')), 'the render failed');
  assert.ok(logged.some((line) => line.includes('the render failed') && line.includes('Uncaught')), logged.join('\n'));
  broken = false;
  const retry = fake.find((view) => view.type === 'Button' && view.props.title === 'Try again')[0];
  send(retry.tag, 'press', {});
  await settle();
  assert.equal(fake.byTestID('fernwick-error-screen'), undefined);
  assert.equal(fake.textOf(fake.byTestID('fine')), 'fine');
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
      return this.state.failed ? h(Text, { testID: 'own' }, 'own fallback') : this.props.children;
    }
  }
  function Fails() {
    throw new Error('caught inside');
  }
  AppRegistry.registerComponent('Caught', () => () => h(Boundary, null, h(Fails)));
  AppRegistry.runApplication('Caught', {});
  await settle();
  assert.equal(fake.textOf(fake.byTestID('own')), 'own fallback');
  assert.equal(fake.byTestID('fernwick-error-screen'), undefined);
  assert.ok(logged.some((line) => line.startsWith('Error caught by an error boundary: caught inside')), logged.join('\n'));
});

test('an error in an event handler shows the error screen over the app, which keeps its state', async () => {
  function App() {
    const [n, setN] = React.useState(0);
    return h(View, null,
      h(Text, { testID: 'n' }, String(n)),
      h(Button, { testID: 'inc', title: '+', onPress: () => setN(n + 1) }),
      h(Button, { testID: 'bad', title: '!', onPress: () => { throw new TypeError('the handler failed'); } }));
  }
  AppRegistry.registerComponent('Handler', () => App);
  AppRegistry.runApplication('Handler', {});
  send(fake.byTestID('inc').tag, 'press', {});
  send(fake.byTestID('bad').tag, 'press', {});
  await settle();
  assert.equal(fake.textOf(fake.byTestID('fernwick-error-message')), 'the handler failed');
  assert.ok(logged.some((line) => line.includes('onPress') && line.includes('the handler failed')));
  assert.equal(fake.textOf(fake.byTestID('n')), '1');
  send(fake.find((view) => view.props.title === 'Dismiss')[0].tag, 'press', {});
  await settle();
  assert.equal(fake.byTestID('fernwick-error-screen'), undefined);
  assert.equal(fake.textOf(fake.byTestID('n')), '1');
});

test('the window size and appearance reach Dimensions and the hooks', async () => {
  function App() {
    const { width, height } = F.useWindowDimensions();
    return h(Text, { testID: 'size' }, width + 'x' + height + ' ' + F.useColorScheme());
  }
  const changes = [];
  const subscription = F.Dimensions.addEventListener('change', ({ window }) => changes.push(window.width));
  mount(h(App));
  send(0, 'windowSize', { width: 800, height: 600 });
  send(0, 'appearance', { colorScheme: 'dark' });
  await settle();
  assert.equal(fake.textOf(fake.byTestID('size')), '800x600 dark');
  assert.deepEqual(F.Dimensions.get(), { width: 800, height: 600, scale: 1, fontScale: 1 });
  assert.deepEqual(changes, [800]);
  subscription.remove();
  send(0, 'appearance', { colorScheme: 'light' });
});

test('Alert, Clipboard and Linking go through RNShell', async () => {
  let pressed = '';
  fake.shell.alertAnswer = 1;
  const index = await F.Alert.alert('Title', 'Message', [{ text: 'Cancel' }, { text: 'Delete', onPress: () => { pressed = 'delete'; } }]);
  assert.equal(index, 1);
  assert.equal(pressed, 'delete');
  await F.Clipboard.setString('copied');
  assert.equal(await F.Clipboard.getString(), 'copied');
  await F.Linking.openURL('https://example.com/');
  await assert.rejects(F.Linking.openURL('javascript:alert(1)'));
  assert.deepEqual(fake.shell.calls, [
    ['alert', 'Title', 'Message', [{ text: 'Cancel', style: 'default' }, { text: 'Delete', style: 'default' }]], ['setClipboard', 'copied'], ['openURL', 'https://example.com/'],
  ]);
});

test('StyleSheet.flatten merges lists and skips what is not a style', () => {
  assert.deepEqual(F.StyleSheet.flatten([{ a: 1, b: 2 }, null, [false, { b: 3 }, [{ c: undefined, d: 4 }]]]), { a: 1, b: 3, d: 4 });
  assert.deepEqual(F.StyleSheet.flatten(undefined), {});
});
