// Desktop services beside the components, after the web platform's own: a message box
// (showMessage), the clipboard, opening a URL (open), the window's size with its resize event, and
// the colour-scheme media query. They wrap the native module RNShell; `navigator.platform` (a web
// global) says which platform runs the script.
import React from 'react';
import { addWindowListener } from './renderer/events.js';

function shell() {
  const modules = globalThis.modules;
  return modules && modules.RNShell;
}

function call(method, args, fallback) {
  const module = shell();
  if (!module || typeof module[method] !== 'function') {
    console.warn('RNShell.' + method + ' is not available here');
    return Promise.resolve(fallback);
  }
  return Promise.resolve(module[method](...args));
}

// A native message box. Buttons: [{ text, onClick, style }] (style "default", "cancel" or
// "destructive"; default one "OK"); resolves with the index of the clicked button after calling
// its onClick. Escape answers the "cancel" button, or -1 when there is none.
//   showMessage('Delete the note?', 'This cannot be undone.', [
//     { text: 'Cancel', style: 'cancel' }, { text: 'Delete', style: 'destructive', onClick: remove },
//   ]);
export function showMessage(title, message, buttons) {
  const list = buttons && buttons.length ? buttons : [{ text: 'OK' }];
  const described = list.map((button) => ({
    text: String(button.text === undefined ? 'OK' : button.text),
    style: button.style === 'cancel' || button.style === 'destructive' ? button.style : 'default',
  }));
  return call('alert', [String(title === undefined ? '' : title), message === undefined ? '' : String(message), described], 0)
    .then((index) => {
      const button = list[index];
      if (button && typeof button.onClick === 'function') button.onClick();
      return index;
    });
}

// The desktop's clipboard, as text, after the web's navigator.clipboard.
//   await clipboard.writeText('copied');  const text = await clipboard.readText();
export const clipboard = {
  readText: () => call('getClipboard', [], ''),
  writeText: (text) => call('setClipboard', [String(text)], undefined),
};

const openable = /^(https?|mailto|file):/i;

// Whether open() takes the URL (http:, https:, mailto: and file: only).
export function canOpen(url) {
  return openable.test(String(url));
}

// Opens a URL with the desktop's opener (http:, https:, mailto: and file: only), like the web's
// window.open; rejects any other URL.
//   open('https://example.com');
export function open(url) {
  if (!canOpen(url)) return Promise.reject(new Error('Cannot open "' + url + '": only http, https, mailto and file URLs open'));
  return call('openURL', [String(url)], undefined);
}

// A value the native side reports, with listeners.
function store(initial) {
  let value = initial;
  const listeners = new Set();
  return {
    get: () => value,
    set(next) {
      value = next;
      listeners.forEach((listener) => listener(value));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const windowSize = store({ width: 1024, height: 768 });
function setWindowSize(size) {
  if (!size || typeof size.width !== 'number' || typeof size.height !== 'number') return;
  const current = windowSize.get();
  if (current.width === size.width && current.height === size.height) return;
  windowSize.set({ width: size.width, height: size.height });
}
addWindowListener('windowSize', setWindowSize);

const colorScheme = store('light');
function setColorScheme(scheme) {
  if ((scheme === 'light' || scheme === 'dark') && scheme !== colorScheme.get()) colorScheme.set(scheme);
}
addWindowListener('appearance', (payload) => setColorScheme(payload.colorScheme));

// Asks the native side once, for scripts that read the values before the first event arrives.
let asked = false;
export function askDesktop() {
  if (asked || !shell()) return;
  asked = true;
  call('getWindowSize', [], null).then(setWindowSize, () => {});
  call('getAppearance', [], null).then(setColorScheme, () => {});
}

// Listeners given as functions or as objects with handleEvent, as the web's EventTarget takes them.
function callListener(listener, event) {
  if (typeof listener === 'function') listener(event);
  else if (listener && typeof listener.handleEvent === 'function') listener.handleEvent(event);
}

function listenerSet(subscribe, makeEvent) {
  const removers = new Map();
  return {
    add(listener) {
      if (!listener || removers.has(listener)) return;
      removers.set(listener, subscribe((value) => callListener(listener, makeEvent(value))));
    },
    remove(listener) {
      const remove = removers.get(listener);
      if (remove) remove();
      removers.delete(listener);
    },
  };
}

const resizeListeners = listenerSet(windowSize.subscribe, () => ({ type: 'resize' }));

// The window as the web's Window shows its size: innerWidth and innerHeight (the content area in
// logical pixels), devicePixelRatio, and a "resize" event.
//   const columns = window.innerWidth > 800 ? 3 : 1;
//   window.addEventListener('resize', () => …);
export const window = {
  get innerWidth() {
    return windowSize.get().width;
  },
  get innerHeight() {
    return windowSize.get().height;
  },
  devicePixelRatio: 1,
  addEventListener(type, listener) {
    if (type === 'resize') resizeListeners.add(listener);
  },
  removeEventListener(type, listener) {
    if (type === 'resize') resizeListeners.remove(listener);
  },
  // Shows the window again (restored, raised and activated), as the web's window.focus() brings
  // a window forward; for a notification's click.
  focus() {
    return call('focusWindow', [], undefined);
  },
  // Limits to the content's size, in logical pixels, each optional (a missing one is no limit;
  // call it with nothing to lift them all). Resolves once the window follows; rejects when a
  // minimum exceeds its maximum.
  //   window.setSizeLimits({ minWidth: 480, minHeight: 320 });
  setSizeLimits(limits) {
    const given = limits || {};
    const limit = (key) => (typeof given[key] === 'number' && given[key] > 0 ? given[key] : 0);
    return call('setWindowSizeLimits', [{
      minWidth: limit('minWidth'), minHeight: limit('minHeight'), maxWidth: limit('maxWidth'), maxHeight: limit('maxHeight'),
    }], undefined);
  },
};

// A notification through the desktop's notification service, after the web's Notification:
// `new Notification(title, { body, icon, tag, data, actions: [{ action, title }] })`; its
// "click" event (onclick, or addEventListener) carries `action` ("" for the notification itself),
// "close" says it went away, "error" that no service showed it. close() takes it away; a new one
// with the same tag replaces it. Permission is the desktop's to give, so it is always granted.
//   const note = new Notification('Saved', { body: '3 notes', actions: [{ action: 'open', title: 'Open' }] });
//   note.onclick = (event) => { window.focus(); if (event.action === 'open') show(); };
let nextNotification = 1;
export class Notification {
  static get permission() {
    return 'granted';
  }
  static requestPermission() {
    return Promise.resolve('granted');
  }
  constructor(title, options) {
    const given = options || {};
    this.title = String(title === undefined ? '' : title);
    this.body = given.body === undefined ? '' : String(given.body);
    this.icon = given.icon === undefined ? '' : String(given.icon);
    this.tag = given.tag === undefined ? '' : String(given.tag);
    this.data = given.data === undefined ? null : given.data;
    this.actions = Array.isArray(given.actions)
      ? given.actions.map((entry) => ({ action: String(entry.action), title: String(entry.title === undefined ? entry.action : entry.title) }))
      : [];
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.listeners = new Map();
    this.key = this.tag ? 'tag:' + this.tag : 'n' + nextNotification++;
    call('notify', [this.key, { title: this.title, body: this.body, icon: this.icon, actions: this.actions }], { event: 'close' })
      .then((outcome) => this.dispatch(outcome && outcome.event === 'click' ? 'click' : 'close',
        { action: (outcome && outcome.action) || '' }),
      (error) => this.dispatch('error', { message: error && error.message ? error.message : String(error) }));
  }
  close() {
    call('closeNotification', [this.key], undefined);
  }
  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type).add(listener);
  }
  removeEventListener(type, listener) {
    const listeners = this.listeners.get(type);
    if (listeners) listeners.delete(listener);
  }
  dispatch(type, fields) {
    const event = Object.assign({ type, target: this, currentTarget: this, timeStamp: Date.now() }, fields);
    const handler = this['on' + type];
    if (typeof handler === 'function') handler.call(this, event);
    const listeners = this.listeners.get(type);
    if (listeners) listeners.forEach((listener) => callListener(listener, event));
  }
}

// The window's title, as the web's document.title: set it to name what the window shows ("" gives
// back the app's name).
//   document.title = unsaved ? `${name} (unsaved)` : name;
let title = '';
export const document = {
  get title() {
    return title;
  },
  set title(value) {
    title = String(value === undefined || value === null ? '' : value);
    call('setWindowTitle', [title], undefined).catch((error) => console.warn('The window cannot be titled: ' + error.message));
  },
};

// The window's size, re-rendering the component when it changes.
//   const { width } = useWindowSize();  const columns = width > 800 ? 3 : 1;
export function useWindowSize() {
  return React.useSyncExternalStore(windowSize.subscribe, windowSize.get);
}

// The media queries the desktop answers: the colour scheme, light or dark.
const colorSchemeQuery = /^\s*\(\s*prefers-color-scheme\s*:\s*(light|dark)\s*\)\s*$/i;

function queryMatches(media) {
  const found = colorSchemeQuery.exec(media);
  return !!found && found[1].toLowerCase() === colorScheme.get();
}

// The web's matchMedia for the colour scheme: { media, matches, addEventListener('change', …) }.
// Any other query never matches.
//   const dark = matchMedia('(prefers-color-scheme: dark)');
//   dark.matches;  dark.addEventListener('change', (event) => event.matches);
export function matchMedia(query) {
  const media = String(query);
  if (!colorSchemeQuery.test(media)) console.warn('matchMedia answers only (prefers-color-scheme: …), not ' + media);
  const changes = listenerSet(colorScheme.subscribe, () => ({ type: 'change', media, matches: queryMatches(media) }));
  return {
    media,
    get matches() {
      return queryMatches(media);
    },
    addEventListener(type, listener) {
      if (type === 'change') changes.add(listener);
    },
    removeEventListener(type, listener) {
      if (type === 'change') changes.remove(listener);
    },
  };
}

// A media query as a hook: whether it matches, re-rendering the component when that changes.
//   const dark = useMediaQuery('(prefers-color-scheme: dark)');
export function useMediaQuery(query) {
  return React.useSyncExternalStore(colorScheme.subscribe, () => queryMatches(String(query)));
}
