// fernwick/testing: an app's components rendered in Node against the native side in memory
// (native.mjs), with queries that find views the way a person (or a screen reader) finds them,
// the person's actions, a wait for what follows later, and the native modules answered by mocks.
//
//   import { test } from 'node:test';
//   import { render, click, mockModule } from 'fernwick/testing';
//   import { App } from '../App';
//
//   test('a press counts', async () => {
//     mockModule('RNDevice', { DeviceID: async () => 'TEST-DEVICE' });
//     const app = render(<App />);
//     await app.findByText('This device: TEST-DEVICE');
//     await click(app.getByRole('button', { name: 'Pressed 0 times' }));
//     app.getByRole('button', { name: 'Pressed 1 times' });
//   });
//
// Each test ends with cleanup(): what it rendered is unmounted, its mocks are gone and the window
// is as at the start. It runs by itself after each test under Node's test runner and under vitest.
import { fake } from './environment.mjs';
import { moduleError, settle } from './native.mjs';
import { createRoot, document as desktopDocument, modules as libraryModules, window as desktopWindow } from '../lib/index.js';
import { uncaughtErrors } from '../lib/renderer/errors.js';

if (libraryModules !== globalThis.modules) {
  throw new Error('fernwick was imported before fernwick/testing: import fernwick/testing first, ' +
    'or run the tests with `fernwick test` (or node --import fernwick/testing/register)');
}

// ---- errors nothing caught: thrown again by the next render, action or wait

const uncaught = [];
uncaughtErrors.subscribe(() => {
  const shown = uncaughtErrors.current();
  if (!shown) return;
  uncaught.push(shown.thrown !== undefined ? shown.thrown : new Error(shown.message));
  uncaughtErrors.dismiss();
});

function throwUncaught() {
  if (uncaught.length === 0) return;
  const [first] = uncaught.splice(0);
  throw first;
}

// ---- what is on screen

const hostsOfPresses = new Set(['Button', 'MouseArea']);
const implicitRoles = {
  Button: 'button', MouseArea: 'button', TextInput: 'textbox', Switch: 'switch', Slider: 'slider',
  ComboBox: 'combobox', ProgressBar: 'progressbar', Image: 'img', Dialog: 'dialog',
};

const normalise = (text) => String(text).replace(/\s+/g, ' ').trim();

function hides(view) {
  return (view.props.style && view.props.style.display === 'none') || (view.type === 'Dialog' && view.props.open === false);
}

// The views under `view` that a person sees, depth first.
function shownViews(view, out = []) {
  for (const child of view.children) {
    if (child.type === '#text' || hides(child)) continue;
    out.push(child);
    shownViews(child, out);
  }
  return out;
}

function closest(view, predicate) {
  for (let at = view; at && at.tag !== 0; at = at.parent) if (predicate(at)) return at;
  return null;
}

// What a view shows as text: a Text its paragraph, a Button its title, a TextInput its text,
// anything else the paragraphs inside it, one space between them.
function textOf(view) {
  if (view.type === 'Text') return normalise(fake.textOf(view));
  if (view.type === 'Button') return normalise(view.props.title || '');
  if (view.type === 'TextInput') return view.props.value ?? view.props.defaultValue ?? '';
  return shownViews(view)
    .filter((inner) => inner.type === 'Text' && !(inner.parent && inner.parent.type === 'Text'))
    .map((inner) => normalise(fake.textOf(inner))).filter(Boolean).join(' ');
}

function roleOf(view) {
  return view.props.role || implicitRoles[view.type] || '';
}

// The accessible name, as the host gives it to screen readers: aria-label, else the title, the
// text shown, the placeholder or the testId.
function nameOf(view) {
  const props = view.props;
  const named = props['aria-label'] || props.title ||
    (view.type === 'Text' || view.type === 'MouseArea' ? textOf(view) : '') || props.placeholder || props.testId;
  return normalise(named || '');
}

function matches(pattern, text) {
  return pattern instanceof RegExp ? pattern.test(text) : normalise(pattern) === text;
}

// ---- found views

const viewOfFound = new WeakMap(); // FoundView -> the fake's view
const foundOfView = new WeakMap();

// A view that a query found, as the test reads it; it follows the view as the app changes it.
class FoundView {
  constructor(view) {
    viewOfFound.set(this, view);
  }
  /** The host type: "View", "Text", "Button", "TextInput", … */
  get type() {
    return viewOf(this).type;
  }
  /** The props as the native side has them (handlers as true, the style merged). */
  get props() {
    return viewOf(this).props;
  }
  get text() {
    return textOf(viewOf(this));
  }
  get role() {
    return roleOf(viewOf(this));
  }
  get name() {
    return nameOf(viewOf(this));
  }
  /** Whether the view is still on screen. */
  get shown() {
    const view = viewOfFound.get(this);
    if (!fake.views.has(view.tag)) return false;
    for (let at = view; at; at = at.parent) if (at.tag !== 0 && hides(at)) return false;
    return true;
  }
  get parent() {
    const parent = viewOf(this).parent;
    return parent && parent.tag !== 0 ? found(parent) : null;
  }
  get children() {
    return viewOf(this).children.filter((child) => child.type !== '#text').map(found);
  }
  toString() {
    return describeView(viewOfFound.get(this));
  }
}

function found(view) {
  if (!foundOfView.has(view)) foundOfView.set(view, new FoundView(view));
  return foundOfView.get(view);
}

function viewOf(target) {
  const view = viewOfFound.get(target);
  if (!view) throw new TypeError('Expected a view that a query found, got ' + String(target));
  if (!fake.views.has(view.tag)) throw new Error(describeView(view) + ' is no longer on screen');
  return view;
}

function describeView(view) {
  const parts = [view.type];
  const role = roleOf(view);
  if (role && role !== implicitRoles[view.type]) parts.push('role=' + role);
  if (view.props.testId) parts.push('testId=' + JSON.stringify(view.props.testId));
  if (view.props['aria-label'] && view.type !== 'Button') parts.push('aria-label=' + JSON.stringify(view.props['aria-label']));
  if (view.props.disabled) parts.push('disabled');
  const text = view.type === 'Text' || view.type === 'Button' || view.type === 'TextInput' ? textOf(view) : '';
  if (text) parts.push(JSON.stringify(text));
  return '<' + parts.join(' ') + '>';
}

// The views on screen under `view` as indented lines, for messages and for reading.
function outline(view, depth = 0, lines = []) {
  for (const child of view.children) {
    if (child.type === '#text' || hides(child)) continue;
    if (lines.length >= 200) {
      if (lines[lines.length - 1] !== '…') lines.push('…');
      break;
    }
    lines.push('  '.repeat(depth) + describeView(child));
    // A paragraph's spans are in its text already.
    if (child.type !== 'Text') outline(child, depth + 1, lines);
  }
  return lines;
}

// ---- queries

const criteria = {
  Text: {
    describe: (text) => 'the text ' + (text instanceof RegExp ? String(text) : JSON.stringify(text)),
    find(views, text) {
      const hits = views.filter((view) => (view.type === 'Text' || view.type === 'Button') && matches(text, textOf(view)));
      // A span whose paragraph matches as well is that paragraph's text.
      return hits.filter((view) => !hits.includes(closest(view.parent, (at) => hits.includes(at))));
    },
  },
  Role: {
    describe: (role, options) => 'the role ' + JSON.stringify(role) +
      (options && options.name !== undefined ? ' named ' + (options.name instanceof RegExp ? String(options.name) : JSON.stringify(options.name)) : ''),
    find: (views, role, options) => views.filter((view) => roleOf(view) === role &&
      (!options || options.name === undefined || matches(options.name, nameOf(view)))),
  },
  TestId: {
    describe: (id) => 'the testId ' + JSON.stringify(id),
    find: (views, id) => views.filter((view) => view.props.testId === id),
  },
};

function queriesOf(scope) {
  const queries = {};
  for (const [by, { describe, find }] of Object.entries(criteria)) {
    const all = (value, options) => find(shownViews(scope()), value, options).map(found);
    const missing = (value, options) => new Error('No view with ' + describe(value, options) + ' is on screen. It shows:\n' +
      (outline(scope()).join('\n') || '(nothing)'));
    const many = (value, options, count) => new Error(count + ' views with ' + describe(value, options) +
      ' are on screen, where one was expected (getAllBy' + by + ' finds them all)');
    const getAll = (value, options) => {
      const views = all(value, options);
      if (views.length === 0) throw missing(value, options);
      return views;
    };
    const get = (value, options) => {
      const views = getAll(value, options);
      if (views.length > 1) throw many(value, options, views.length);
      return views[0];
    };
    queries['queryAllBy' + by] = all;
    queries['queryBy' + by] = (value, options) => {
      const views = all(value, options);
      if (views.length > 1) throw many(value, options, views.length);
      return views[0] || null;
    };
    queries['getAllBy' + by] = getAll;
    queries['getBy' + by] = get;
    queries['findAllBy' + by] = (value, options) => waitFor(() => getAll(value, options), options);
    queries['findBy' + by] = (value, options) => waitFor(() => get(value, options), options);
  }
  queries.outline = () => outline(scope()).join('\n');
  return queries;
}

/** The queries, limited to what is inside `view`. */
export function within(view) {
  viewOf(view);
  return queriesOf(() => viewOf(view));
}

// ---- rendering

let rendered = null;

/** Renders `element` into the window, as the app's root; the first frame is on screen when it returns. */
export function render(element) {
  if (rendered) rendered.unmount();
  const root = createRoot({ onUncaughtError: (error) => uncaught.push(error) });
  rendered = root;
  root.render(element);
  throwUncaught();
  return Object.assign(queriesOf(() => fake.view(0)), {
    rerender(next) {
      root.render(next);
      throwUncaught();
    },
    unmount() {
      root.unmount();
      if (rendered === root) rendered = null;
    },
  });
}

// The window each test starts with.
const startWindow = { width: 1024, height: 768, colorScheme: 'light' };

/** Unmounts what the test rendered, forgets its mocks and sets the window (its size, scheme and title) back; runs by itself after each test. */
export function cleanup() {
  if (rendered) rendered.unmount();
  rendered = null;
  fake.send(0, 'windowSize', { width: startWindow.width, height: startWindow.height });
  fake.send(0, 'appearance', { colorScheme: startWindow.colorScheme });
  uncaught.length = 0;
  fake.batches.length = 0;
  fake.modules.reset();
  if (desktopDocument.title !== '') desktopDocument.title = '';
  fake.shell.calls.length = 0;
  for (const kept of ['clipboard', 'alertAnswer', 'title', 'sizeLimits', 'notifications']) delete fake.shell[kept];
}

// ---- waiting

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Calls `check` until it returns without throwing (and its promise, if it makes one, fulfils),
 * letting timers, promises and rendering run between tries; answers what it returned. After
 * `timeout` ms (default 2000) it throws what the last try threw.
 */
export async function waitFor(check, { timeout = 2000, interval = 10 } = {}) {
  const started = Date.now();
  for (;;) {
    throwUncaught();
    try {
      return await check();
    } catch (error) {
      throwUncaught();
      if (Date.now() - started >= timeout) {
        if (error instanceof Error) error.message += '\n(waitFor gave up after ' + timeout + ' ms)';
        throw error;
      }
    }
    await pause(interval);
  }
}

// The work that an action started, rendered: until no batch has come for a few turns.
async function afterAction() {
  throwUncaught();
  await settle(0);
  throwUncaught();
}

// ---- actions

/** A click on the view, or on the Button or MouseArea that holds it; a disabled one takes none. */
export async function click(target) {
  const view = viewOf(target);
  const control = closest(view, (at) => hostsOfPresses.has(at.type));
  if (!control) throw new Error('Nothing takes a click at ' + describeView(view) + ': no Button or MouseArea holds it');
  if (!control.props.disabled) {
    for (const name of ['pointerDown', 'pointerUp', 'click']) {
      if (!fake.views.has(control.tag)) break;
      fake.send(control.tag, name);
    }
  }
  await afterAction();
}

function textInput(target, action) {
  const view = viewOf(target);
  if (view.type !== 'TextInput') throw new Error(action + ' needs a TextInput, not ' + describeView(view));
  return view;
}

// The text in the box becomes `text`, as if the person had typed it: onChange({ value }).
function edit(view, text) {
  view.props.value = text;
  fake.send(view.tag, 'change', { text });
}

// A key as the native side reports it, for a character typed on a US keyboard ("\n": Enter).
const usSymbols = { '-': 'Minus', '=': 'Equal', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash',
  ';': 'Semicolon', "'": 'Quote', '`': 'Backquote', ',': 'Comma', '.': 'Period', '/': 'Slash' };
function keyPayload(character) {
  const key = character === '\n' ? 'Enter' : character;
  let code = 'Unidentified';
  if (/^[a-z]$/i.test(character)) code = 'Key' + character.toUpperCase();
  else if (/^[0-9]$/.test(character)) code = 'Digit' + character;
  else if (character === ' ') code = 'Space';
  else if (character === '\n') code = 'Enter';
  else if (usSymbols[character]) code = usSymbols[character];
  const shiftKey = /^[A-Z]$/.test(character);
  return { key, code, ctrlKey: false, shiftKey, altKey: false, metaKey: false, repeat: false };
}

// One key typed into a view: keyDown, what the key does, keyUp (each only to a view that asks).
function pressKey(view, character, effect) {
  const payload = keyPayload(character);
  fake.send(view.tag, 'keyDown', payload);
  if (effect && fake.views.has(view.tag)) effect();
  if (fake.views.has(view.tag)) fake.send(view.tag, 'keyUp', payload);
}

// Enter in a one-line TextInput: onKeyDown({ key: 'Enter' }), onSubmit({ value }), onKeyUp.
function pressEnter(view) {
  pressKey(view, '\n', () => fake.send(view.tag, 'submit', { text: textOf(view) }));
}

/**
 * Types `text` at the end of the TextInput's text, a character at a time: onKeyDown({ key, code, … }),
 * onChange({ value }), onKeyUp. A "\n" is Enter: a new line in a multiline TextInput, onSubmit in a
 * one-line one. A readOnly TextInput takes nothing, and maxLength holds.
 */
export async function type(target, text) {
  const view = textInput(target, 'type');
  for (const character of String(text)) {
    if (view.props.readOnly || !fake.views.has(view.tag)) break;
    const current = textOf(view);
    if (character === '\n' && !view.props.multiline) {
      pressEnter(view);
    } else if (view.props.maxLength === undefined || current.length < view.props.maxLength) {
      pressKey(view, character, () => edit(view, current + character));
    }
    throwUncaught();
    // What the app answers (a controlled value it keeps) arrives before the next key.
    await new Promise((resolve) => setImmediate(resolve));
  }
  await afterAction();
}

/** Empties the TextInput: onChange({ value: '' }). */
export async function clear(target) {
  const view = textInput(target, 'clear');
  if (!view.props.readOnly) edit(view, '');
  await afterAction();
}

/** Enter in a one-line TextInput: onKeyDown({ key: 'Enter' }), onSubmit({ value }), onKeyUp. */
export async function submit(target) {
  const view = textInput(target, 'submit');
  if (view.props.multiline) throw new Error('A multiline TextInput does not submit: Enter types a new line there');
  pressEnter(view);
  await afterAction();
}

/**
 * Scrolls the ScrollView (or ListView) that is or holds the view: onScroll with the fields given
 * ({ scrollTop, scrollLeft, scrollHeight, scrollWidth, clientHeight, clientWidth }); those left out
 * keep their last values (at first: the window's size, and content as large as the scroll needs).
 */
export async function scroll(target, fields) {
  const view = closest(viewOf(target), (at) => at.type === 'ScrollView');
  if (!view) throw new Error('Nothing scrolls at ' + describeView(viewOf(target)) + ': no ScrollView or ListView holds it');
  const last = view.scrolled || { scrollLeft: 0, scrollTop: 0, clientWidth: 1024, clientHeight: 768 };
  const next = Object.assign({}, last, fields);
  next.scrollWidth = fields.scrollWidth ?? Math.max(last.scrollWidth || 0, next.scrollLeft + next.clientWidth);
  next.scrollHeight = fields.scrollHeight ?? Math.max(last.scrollHeight || 0, next.scrollTop + next.clientHeight);
  view.scrolled = next;
  fake.send(view.tag, 'scroll', {
    x: next.scrollLeft, y: next.scrollTop, contentWidth: next.scrollWidth, contentHeight: next.scrollHeight,
    width: next.clientWidth, height: next.clientHeight,
  });
  await afterAction();
}

/**
 * Sends the view an event of the view protocol as the native side would (a Switch's `change` with
 * `{ checked }`, a Dialog's `cancel`, `layout` with `{ x, y, width, height }`, …); one the view
 * did not ask for with its handler prop does not arrive, as on the desktop.
 */
export async function dispatch(target, name, payload) {
  fake.send(viewOf(target).tag, name, payload);
  await afterAction();
}

/**
 * The window as the desktop reports its changes: its size (window.innerWidth, useWindowSize and
 * the resize event follow) and its colour scheme (matchMedia, useMediaQuery). Each test starts at
 * 1024 x 768, light.
 */
export async function setWindow({ width = desktopWindow.innerWidth, height = desktopWindow.innerHeight, colorScheme } = {}) {
  fake.send(0, 'windowSize', { width, height });
  if (colorScheme !== undefined) fake.send(0, 'appearance', { colorScheme });
  await afterAction();
}

// ---- native modules

/**
 * Answers the calls of a native module from `methods` until the test ends: a promise method
 * returns a promise (an async function), a callback method calls its callbacks. Returns the record
 * of the calls, `{ calls: [{ method, args }] }`.
 */
export function mockModule(name, methods) {
  return fake.modules.mock(name, methods);
}

/** An error as a native module rejects with it: `code`, `message`, `domain`, `userInfo`, `nativeStackIOS`. */
export { moduleError };

// ---- the end of each test

if (process.env.VITEST) {
  const { afterEach } = await import('vitest');
  afterEach(cleanup);
} else {
  const { afterEach } = await import('node:test');
  afterEach(cleanup);
}
