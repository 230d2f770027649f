// The renderer's half of each native view: a HostView (or a HostText for a raw text node) per
// tag, and the tree work that turns React's mutations into view operations in the batch.
//
// Tags are positive whole numbers chosen here; tag 0 is the window's root container. A view is
// created on the native side only when a commit first inserts it, so work that React renders and
// then throws away (an interrupted render, a suspended tree) never leaves native views behind.
import { addOperation, createProps, queueFlush } from './batch.js';
import { controlledValues, hostProps, propChanges, sameValue, textContent } from './props.js';

let nextTag = 1;
const instances = new Map(); // tag -> instance, for the instances the native side has

// The live instance of a tag, or undefined.
export function instanceOf(tag) {
  return instances.get(tag);
}

export function liveViews() {
  return instances.size;
}

function command(instance, name, args) {
  if (!instance.created || instance.destroyed) return;
  addOperation(['command', instance.tag, name, args || {}]);
  queueFlush();
}

// A host view. It is also what a ref to a host component receives.
export class HostView {
  constructor(type, props) {
    this.tag = nextTag++;
    this.type = type;
    this.props = props;
    this.sent = hostProps(props, false);
    // A Text's own text (see textContent), and what the native side was last given of it.
    this.content = textContent(type, props);
    this.sentContent = '';
    this.initialChildren = [];
    this.children = null; // once created: the children (see materialise)
    this.hostParent = null;
    this.created = false;
    this.destroyed = false;
    this.hidden = false;
    this.focused = false;
  }
  focus() {
    command(this, 'focus');
  }
  blur() {
    command(this, 'blur');
  }
  isFocused() {
    return this.focused;
  }
  clear() {
    this.nativeValue = '';
    command(this, 'clear');
  }
  selectAll() {
    command(this, 'selectAll');
  }
  // As the web's element: scrollTo({ left, top, behavior }) or scrollTo(left, top); behavior
  // "smooth" animates, "auto" and "instant" jump.
  scrollTo(a, b) {
    const options = typeof a === 'object' && a !== null ? a : { left: a, top: b };
    command(this, 'scrollTo', { x: Number(options.left) || 0, y: Number(options.top) || 0, animated: options.behavior === 'smooth' });
  }
  scrollToEnd(options) {
    command(this, 'scrollToEnd', { animated: !!options && options.behavior === 'smooth' });
  }
}

// A raw text node. Outside a Text it is given a Text view of its own (`wrapperTag`), so a bare
// string still shows.
export class HostText {
  constructor(text, wrapped) {
    this.tag = nextTag++;
    this.wrapperTag = wrapped ? nextTag++ : 0;
    this.type = '#text';
    this.text = text;
    this.created = false;
    this.destroyed = false;
    this.hostParent = null;
  }
}

function outerTag(child) {
  return child.wrapperTag || child.tag;
}

// Gives a Text its own text on the native side: a text operation on the Text itself ("" for none).
function setContent(instance, text) {
  instance.content = text;
  const shown = text || '';
  if (shown === instance.sentContent) return;
  instance.sentContent = shown;
  addOperation(['text', instance.tag, shown]);
}

// Creates the view and its initial subtree on the native side.
function materialise(instance) {
  if (instance.created) return;
  instance.created = true;
  instances.set(instance.tag, instance);
  if (instance.type === '#text') {
    // The first content goes in the create's props; later changes are text operations.
    if (instance.wrapperTag) addOperation(['create', instance.wrapperTag, 'Text', {}]);
    addOperation(['create', instance.tag, '#text', { text: instance.text }]);
    if (instance.wrapperTag) addOperation(['insert', instance.wrapperTag, instance.tag, null]);
    return;
  }
  // A Text's own text comes with its create.
  const content = instance.content;
  instance.sentContent = content || '';
  if (content) addOperation(['create', instance.tag, instance.type, createProps(instance.sent), content]);
  else addOperation(['create', instance.tag, instance.type, createProps(instance.sent)]);
  // The children in no particular order (the native side keeps the order): what a removal
  // forgets. Each knows the parent it is under.
  const children = instance.initialChildren;
  instance.initialChildren = null;
  instance.children = children;
  for (const child of children) {
    materialise(child);
    child.hostParent = instance;
    addOperation(['insert', instance.tag, outerTag(child), null]);
  }
}

// Forgets a removed subtree: its tags no longer receive events.
function forget(instance) {
  instance.destroyed = true;
  instances.delete(instance.tag);
  if (instance.children) for (const child of instance.children) forget(child);
}

// Puts a child under its parent (a view, or the root container) before `before`, or last; the
// child is created first when it is new.
export function place(parent, child, before) {
  materialise(child);
  if (child.hostParent !== parent) {
    parent.children.push(child);
    child.hostParent = parent;
  }
  addOperation(['insert', parent.tag, outerTag(child), before ? outerTag(before) : null]);
}

// Takes a child out of its parent; the native side destroys its subtree.
export function takeOut(parent, child) {
  const at = parent.children.indexOf(child);
  if (at >= 0) parent.children.splice(at, 1);
  child.hostParent = null;
  addOperation(['remove', parent.tag, outerTag(child)]);
  forget(child);
}

// New props for a view: the ones that changed cross, and a Text's own text when it changed.
export function updateProps(instance, type, newProps) {
  instance.props = newProps;
  const content = textContent(type, newProps);
  if (content !== instance.content) {
    if (instance.created) setContent(instance, content);
    else instance.content = content;
  }
  const sent = hostProps(newProps, instance.hidden);
  const changed = propChanges(instance.sent, sent);
  instance.sent = sent;
  // A controlled value that only follows what the control reported is not sent back: the
  // person may have typed on meanwhile, and the echo would undo it.
  const controlled = controlledValues[type];
  if (changed && controlled && controlled.prop in changed && 'nativeValue' in instance &&
      sameValue(changed[controlled.prop], instance.nativeValue)) {
    delete changed[controlled.prop];
  }
  if (changed && Object.keys(changed).length) addOperation(['props', instance.tag, changed]);
}

// A Text whose children stopped being only text: it no longer has text of its own.
export function resetContent(instance) {
  if (instance.created) setContent(instance, undefined);
  else instance.content = undefined;
}

export function updateText(textInstance, text) {
  textInstance.text = text;
  addOperation(['text', textInstance.tag, text]);
}

// Hiding (a suspended tree) is `display: none` on the view, or on a raw text node's own Text.
export function hide(instance) {
  instance.hidden = true;
  instance.sent = hostProps(instance.props, true);
  addOperation(['props', instance.tag, { style: { display: 'none' } }]);
}

export function unhide(instance, props) {
  instance.hidden = false;
  instance.props = props;
  instance.sent = hostProps(props, false);
  const display = instance.sent.style && instance.sent.style.display;
  addOperation(['props', instance.tag, { style: { display: display === undefined ? null : display } }]);
}

export function hideText(textInstance) {
  if (textInstance.wrapperTag) addOperation(['props', textInstance.wrapperTag, { style: { display: 'none' } }]);
  else addOperation(['text', textInstance.tag, '']);
}

export function unhideText(textInstance, text) {
  textInstance.text = text;
  if (textInstance.wrapperTag) addOperation(['props', textInstance.wrapperTag, { style: { display: null } }]);
  else addOperation(['text', textInstance.tag, text]);
}

// A controlled control that the app did not follow goes back to the app's value.
export function restoreControlledValue(instance, controlled) {
  instance.nativeValue = instance.sent[controlled.prop];
  addOperation(['props', instance.tag, { [controlled.prop]: instance.sent[controlled.prop] }]);
  queueFlush();
}
