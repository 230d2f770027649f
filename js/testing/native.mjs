// The native side in memory, for the library's own tests and for app tests (fernwick/testing):
// a fake of the view host that records every crossing and keeps a tree of the views the
// operations describe, checking that they make sense (no unknown tags, no second create, nothing
// inserted after removal), and the native modules as mocks a test sets.

// The events that cross only to a view whose handler prop for them is set (the view protocol,
// docs/reference/view-protocol.md).
const askedFor = {
  pointerDown: 'onPointerDown', pointerUp: 'onPointerUp', pointerEnter: 'onPointerEnter', pointerLeave: 'onPointerLeave',
  keyDown: 'onKeyDown', keyUp: 'onKeyUp', scroll: 'onScroll', layout: 'onLayout',
};

export class FakeNative {
  constructor() {
    this.batches = [];
    this.views = new Map([[0, { tag: 0, type: 'root', props: {}, children: [] }]]);
    this.destroyed = new Set();
  }
  // The renderer's event handler: what the native side calls with (tag, name, payload).
  viewsSetHandler(handler) {
    this.dispatch = handler;
  }
  // An event as the native side sends it: the frequent ones reach only a view that asked for them
  // with its handler prop. Returns whether it was sent.
  send(tag, name, payload) {
    const handler = askedFor[name];
    if (tag !== 0 && handler && !(this.views.has(tag) && this.views.get(tag).props[handler] === true)) return false;
    this.dispatch(tag, name, payload);
    return true;
  }
  commitViews(text) {
    if (typeof text !== 'string') throw new Error('a batch crosses as JSON text');
    const batch = JSON.parse(text);
    this.batches.push(JSON.parse(text));
    this.styles = new Map(); // shared styles hold for their batch
    for (const op of batch) this.apply(op);
  }
  view(tag) {
    const view = this.views.get(tag);
    if (!view) throw new Error('operation on unknown tag ' + tag + (this.destroyed.has(tag) ? ' (destroyed)' : ''));
    return view;
  }
  apply(op) {
    const [name, tag] = op;
    switch (name) {
    case 'style':
      this.styles.set(tag, op[2]);
      break;
    case 'create': {
      if (this.views.has(tag) || this.destroyed.has(tag)) throw new Error('tag ' + tag + ' created twice');
      const props = structuredClone(op[3]);
      if (typeof props.style === 'number') {
        if (!this.styles.has(props.style)) throw new Error('create of ' + tag + ' refers to style ' + props.style + ', not sent in this batch');
        props.style = structuredClone(this.styles.get(props.style));
      }
      if (op.length > 4 && (op[2] !== 'Text' || typeof op[4] !== 'string' || op[4] === '')) {
        throw new Error('create of ' + tag + ' has own text, which only a Text with text has');
      }
      this.views.set(tag, { tag, type: op[2], props, children: [], parent: null, ownText: op.length > 4 ? op[4] : '' });
      break;
    }
    case 'props': {
      const view = this.view(tag);
      for (const [key, value] of Object.entries(op[2])) {
        if (key === 'style' && value !== null) {
          const style = Object.assign({}, view.props.style);
          for (const [k, v] of Object.entries(value)) {
            if (v === null) delete style[k];
            else style[k] = v;
          }
          view.props.style = style;
        } else if (value === null) delete view.props[key];
        else view.props[key] = value;
      }
      break;
    }
    case 'text': {
      // A raw text node's content, or a Text's own text (shown before its children).
      const view = this.view(tag);
      if (view.type === 'Text') view.ownText = op[2];
      else if (view.type === '#text') view.props.text = op[2];
      else throw new Error('text operation on a ' + view.type);
      break;
    }
    case 'insert': {
      const parent = this.view(op[1]);
      const child = this.view(op[2]);
      if (child.parent !== null && child.parent !== parent) throw new Error('tag ' + child.tag + ' already has another parent');
      const at = parent.children.indexOf(child);
      if (at >= 0) parent.children.splice(at, 1);
      const before = op[3] === null ? -1 : parent.children.indexOf(this.view(op[3]));
      if (op[3] !== null && before < 0) throw new Error('insert before ' + op[3] + ', which is not a child of ' + op[1]);
      if (before < 0) parent.children.push(child);
      else parent.children.splice(before, 0, child);
      child.parent = parent;
      break;
    }
    case 'remove': {
      const parent = this.view(op[1]);
      const child = this.view(op[2]);
      const at = parent.children.indexOf(child);
      if (at < 0) throw new Error('remove of ' + op[2] + ', which is not a child of ' + op[1]);
      parent.children.splice(at, 1);
      const drop = (view) => {
        this.views.delete(view.tag);
        this.destroyed.add(view.tag);
        view.children.forEach(drop);
      };
      drop(child);
      break;
    }
    case 'command':
      this.view(tag);
      break;
    default:
      throw new Error('unknown operation ' + name);
    }
  }
  // The tree under the root as nested plain objects: { type, props, children } / text strings
  // (a Text's own text is its first child here).
  tree(tag = 0) {
    const view = this.view(tag);
    const children = view.children.map((child) => (child.type === '#text' ? child.props.text : this.tree(child.tag)));
    if (view.ownText) children.unshift(view.ownText);
    return tag === 0 ? children : { type: view.type, props: view.props, children };
  }
  // Views of a type, depth first.
  find(predicate, tag = 0, out = []) {
    const view = this.view(tag);
    if (tag !== 0 && predicate(view)) out.push(view);
    view.children.forEach((child) => this.find(predicate, child.tag, out));
    return out;
  }
  byTestId(id) {
    return this.find((view) => view.props.testId === id)[0];
  }
  // The text of a Text view and its nested spans.
  textOf(view) {
    return (view.ownText || '') +
      view.children.map((child) => (child.type === '#text' ? child.props.text : this.textOf(child))).join('');
  }
  lastBatch() {
    return this.batches[this.batches.length - 1];
  }
}

// An error as a native module rejects with it.
export function moduleError(code, message) {
  return Object.assign(new Error(message), { code, domain: 'FernwickModuleErrorDomain', userInfo: null, nativeStackIOS: [] });
}

// The desktop services' module (RNShell) as the tests see it: the clipboard, the window's title
// and its size limits in memory, the calls recorded in `state.calls`, a message box answered by
// `state.alertAnswer` (default 0), a window of 1024 x 768 in the light scheme.
function shellModule(state) {
  return {
    alert: (title, message, buttons) => {
      state.calls.push(['alert', title, message, buttons]);
      return Promise.resolve(state.alertAnswer ?? 0);
    },
    getClipboard: () => Promise.resolve(state.clipboard ?? ''),
    setClipboard: (text) => {
      state.clipboard = text;
      state.calls.push(['setClipboard', text]);
    },
    openURL: (url) => {
      state.calls.push(['openURL', url]);
      return Promise.resolve();
    },
    getAppearance: () => Promise.resolve('light'),
    getWindowSize: () => Promise.resolve({ width: 1024, height: 768 }),
    setWindowTitle: (title) => {
      state.title = title;
      state.calls.push(['setWindowTitle', title]);
      return Promise.resolve();
    },
    setWindowSizeLimits: (limits) => {
      state.calls.push(['setWindowSizeLimits', limits]);
      const exceeds = (min, max) => limits[max] > 0 && limits[min] > limits[max];
      if (exceeds('minWidth', 'maxWidth') || exceeds('minHeight', 'maxHeight')) {
        return Promise.reject(moduleError('EINVAL', "A window's minimum size cannot exceed its maximum size"));
      }
      state.sizeLimits = limits;
      return Promise.resolve();
    },
    focusWindow: () => {
      state.calls.push(['focusWindow']);
      return Promise.resolve();
    },
    // A notification stays until it is closed (nobody clicks it in a test): its answer waits in
    // `state.notifications` under its key.
    notify: (key, notice) => {
      state.calls.push(['notify', key, notice]);
      if (!state.notifications) state.notifications = new Map();
      const previous = state.notifications.get(key);
      if (previous) previous({ event: 'close', action: '' });
      return new Promise((resolve) => state.notifications.set(key, resolve));
    },
    closeNotification: (key) => {
      state.calls.push(['closeNotification', key]);
      const answer = state.notifications && state.notifications.get(key);
      if (answer) {
        state.notifications.delete(key);
        answer({ event: 'close', action: '' });
      }
      return Promise.resolve();
    },
  };
}

// The native modules: `modules.<Module>.<method>` answers from the test's mock of that module
// (set with mock()), else from the module's default (RNShell has one), else throws an error that
// says how to mock it. The objects are stable, so a module kept in a variable before a test set
// its mock answers from that mock.
export class ModuleTable {
  constructor(defaults) {
    this.defaults = defaults;
    this.mocks = new Map(); // module name -> { methods, calls }
    const moduleObjects = new Map();
    const self = this;
    this.global = new Proxy({}, {
      get(target, name) {
        if (typeof name !== 'string' || name === 'then') return undefined;
        if (!moduleObjects.has(name)) moduleObjects.set(name, self.moduleObject(name));
        return moduleObjects.get(name);
      },
      has: (target, name) => typeof name === 'string',
    });
  }
  moduleObject(name) {
    const self = this;
    return new Proxy({}, {
      get(target, method) {
        if (typeof method !== 'string' || method === 'then') return undefined;
        return (...args) => self.call(name, method, args);
      },
    });
  }
  call(name, method, args) {
    const mock = this.mocks.get(name);
    if (mock && typeof mock.methods[method] === 'function') {
      mock.calls.push({ method, args });
      return mock.methods[method](...args);
    }
    const fallback = this.defaults[name];
    if (fallback && typeof fallback[method] === 'function') return fallback[method](...args);
    throw new Error('modules.' + name + '.' + method + '() was called, and the test did not mock it: ' +
      "mockModule('" + name + "', { " + method + ': … })');
  }
  // Answers the module's calls from `methods` until reset(); returns the record of its calls.
  mock(name, methods) {
    if (typeof name !== 'string' || !name) throw new TypeError('mockModule needs the name of a module');
    if (!methods || typeof methods !== 'object') throw new TypeError('mockModule(' + JSON.stringify(name) + ', methods) needs an object of methods');
    const mock = { methods, calls: [] };
    this.mocks.set(name, mock);
    return { calls: mock.calls };
  }
  reset() {
    this.mocks.clear();
  }
}

// Puts a fake of the native side where the library looks for it: __fernwickNative and the global
// `modules`. Returns the fake; its `modules` holds the mocks, its `shell` what RNShell saw.
export function install() {
  const fake = new FakeNative();
  fake.shell = { calls: [] };
  fake.modules = new ModuleTable({ RNShell: shellModule(fake.shell) });
  globalThis.__fernwickNative = fake;
  globalThis.modules = fake.modules.global;
  return fake;
}

// Lets timers, promises and the scheduler run: at least `ms`, then until no batch arrived for
// three turns of 5 ms (a busy machine may run React's work in several slices).
export async function settle(ms = 5) {
  const fake = globalThis.__fernwickNative;
  const wait = (t) => new Promise((resolve) => setTimeout(resolve, t));
  await wait(ms);
  let quiet = 0;
  let seen = fake.batches.length;
  for (let turn = 0; quiet < 3 && turn < 200; turn++) {
    await wait(5);
    quiet = fake.batches.length === seen ? quiet + 1 : 0;
    seen = fake.batches.length;
  }
}
