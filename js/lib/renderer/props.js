// Props as the native side gets them, and what changed between two sets of them (the props of the
// view protocol, docs/reference/view-protocol.md).
import { flattenStyle } from '../style.js';

export function sameValue(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

// The props as the native side gets them: no children, styles flattened, handlers as `true`. A
// handler prop is also how a view asks for events: the frequent ones (pressing in and out,
// hovering, key presses, scrolling, layout) cross only to a view that has their handler.
export function hostProps(props, hidden) {
  const out = {};
  for (const key in props) {
    if (key === 'children') continue;
    const value = props[key];
    if (value === undefined) continue;
    if (key === 'style' || key === 'contentStyle') {
      const style = flattenStyle(value);
      if (style) out[key] = style;
    } else if (typeof value === 'function') {
      if (key.length > 2 && key[0] === 'o' && key[1] === 'n') out[key] = true;
    } else if (typeof value !== 'symbol') {
      out[key] = value;
    }
  }
  if (hidden) out.style = Object.assign({}, out.style, { display: 'none' });
  return out;
}

function styleChanges(before, after) {
  if (!after) return before ? null : undefined;
  if (!before) return after;
  let changed;
  for (const key in before) {
    if (!(key in after)) (changed || (changed = {}))[key] = null;
  }
  for (const key in after) {
    if (!sameValue(before[key], after[key])) (changed || (changed = {}))[key] = after[key];
  }
  return changed;
}

// Changed props between two host prop sets, or undefined when nothing changed.
export function propChanges(before, after) {
  let changed;
  for (const key in before) {
    if (!(key in after)) (changed || (changed = {}))[key] = null;
  }
  for (const key in after) {
    if (key === 'style') {
      const style = styleChanges(before.style, after.style);
      if (style !== undefined) (changed || (changed = {})).style = style;
    } else if (!sameValue(before[key], after[key])) {
      (changed || (changed = {}))[key] = after[key];
    }
  }
  return changed;
}

// The text of a Text whose children are only strings and numbers (false, null and undefined
// among them render nothing), or undefined. Such a Text keeps its text itself instead of one raw
// text node per string: React then makes no fibers for them, and the native side gets the whole
// string with the Text's create (and later in text operations on the Text) instead of a raw text
// node to create and insert (a row of the views benchmark had three).
export function textContent(type, props) {
  if (type !== 'Text') return undefined;
  const children = props.children;
  const kind = typeof children;
  if (kind === 'string') return children;
  if (kind === 'number' || kind === 'bigint') return String(children);
  if (!Array.isArray(children)) return undefined;
  let text = '';
  for (const child of children) {
    const type = typeof child;
    if (type === 'string') text += child;
    else if (type === 'number' || type === 'bigint') text += String(child);
    else if (child !== null && child !== undefined && type !== 'boolean') return undefined;
  }
  return text;
}

// The prop each host type keeps in step with the native control, and the event that changes it.
export const controlledValues = {
  TextInput: { prop: 'value', event: 'change', read: (payload) => payload.text },
  Switch: { prop: 'checked', event: 'change', read: (payload) => payload.checked },
  Slider: { prop: 'value', event: 'change', read: (payload) => payload.value },
  ComboBox: { prop: 'value', event: 'change', read: (payload) => payload.value },
  MenuItem: { prop: 'checked', event: 'click', read: (payload) => payload.checked },
};
