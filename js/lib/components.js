// The components script authors build interfaces with. Each takes `style`, `testId` (the
// widget's object name) and `aria-label` (its accessible name); `ref` reaches the native view,
// whose methods are listed where they apply. Events carry their fields themselves, beside `type`,
// `target`, `currentTarget` and `timeStamp`.
import React from 'react';

const h = React.createElement;

// Keys: TextInput, Button, MouseArea, ScrollView, ListView and a View with a `tabIndex` take the
// keyboard focus, and each reports the keys it gets as the web's KeyboardEvent has them:
// onKeyDown and onKeyUp({ key, code, ctrlKey, shiftKey, altKey, metaKey, repeat }). `key` is what
// the key means ('a', 'A', 'Enter', 'ArrowLeft', 'Control'), `code` which key it is whatever the
// layout ('KeyA', 'Digit1', 'NumpadEnter'). A key that a Shortcut or a menu item takes reaches no view.
//   <TextInput onKeyDown={(e) => { if (e.key === 'Escape') cancel(); }} />

// A box that lays out its children with flexbox (column by default). With a `tabIndex` it takes
// the focus as on the web (0: from Tab and a click; -1: from a click or focus() only).
//   <View style={{ flexDirection: 'row', gap: 8, padding: 12 }}>…</View>
// onLayout({ x, y, width, height }) after a layout that moved it. A Menu inside it is its context
// menu (see Menu).
export const View = 'View';

// Text. Nested Text are styled spans of the same paragraph; maxLines clamps the lines;
// selectable lets the person select and copy it.
//   <Text maxLines={2} selectable>
//     Plain, <Text style={{ fontWeight: 'bold' }}>bold</Text> and <Text style={{ color: 'red' }}>red</Text>.
//   </Text>
export const Text = 'Text';

// A picture from a `data:`, `file:` or `http(s):` URI in `src`, fitted by objectFit as in CSS
// (cover, contain, fill, none). onLoad({ width, height }), onError({ message }).
//   <Image src="file:///usr/share/pixmaps/debian-logo.png"
//          objectFit="contain" style={{ width: 64, height: 64 }} onError={(e) => console.warn(e.message)} />
export const Image = 'Image';

// A scroll area, vertical or `horizontal`. onScroll({ scrollLeft, scrollTop, scrollWidth,
// scrollHeight, clientWidth, clientHeight }), as the web's element gives them; contentStyle styles
// the scrolled content.
// ref: scrollTo({ left, top, behavior }) or scrollTo(left, top), scrollToEnd({ behavior }), as the
// web's element (behavior "smooth" animates; by default they jump).
//   const ref = useRef(null);
//   <ScrollView ref={ref} style={{ flex: 1 }}>…</ScrollView>
//   ref.current.scrollTo({ top: 0 });
export const ScrollView = 'ScrollView';

// A spinner, turning while `running` (default true).
//   <BusyIndicator running={loading} />
export function BusyIndicator({ running = true, ...props }) {
  return h('BusyIndicator', { ...props, running });
}

// A progress bar: `value` from 0 to 1, or `indeterminate`.
//   <ProgressBar value={done / total} style={{ width: 200 }} />
export const ProgressBar = 'ProgressBar';

// Text entry, one line or `multiline`. Controlled with `value` + onChange({ value }), or
// uncontrolled with `defaultValue`. Also: placeholder, type="password", maxLength, readOnly,
// autoFocus, onSubmit({ value }) (Enter on one line), onFocus, onBlur, onKeyDown and onKeyUp.
// ref: focus(), blur(), clear(), selectAll(), isFocused().
//   const [name, setName] = useState('');
//   <TextInput value={name} onChange={(e) => setName(e.value)} placeholder="Your name" maxLength={40} />
export const TextInput = 'TextInput';

// What a pressable control reports to its style and children functions: { pressed, hovered,
// focused, disabled }. A control hears the events behind the flags only while such a function may
// read them, and renders again only when a flag that one of them has read changes: a Button whose
// style reads `pressed` does not render on every hover, and a control without such functions asks
// the native side only for the events its caller handles.
//
// Each flag, the handlers of the events that set and clear it, and whether the caller still hears
// them while the control is disabled.
const flagEvents = [
  ['pressed', 'onPointerDown', 'onPointerUp', false],
  ['hovered', 'onPointerEnter', 'onPointerLeave', true],
  ['focused', 'onFocus', 'onBlur', true],
];

function idleFlags() {
  return { pressed: false, hovered: false, focused: false, read: { pressed: false, hovered: false, focused: false } };
}

// The state a style or children function gets. Reading a flag marks it read: from then on a
// change of it renders the control again. The marks stay, so they hold for every render that may
// be on screen.
function interactionState(flags, disabled) {
  return {
    get pressed() {
      flags.read.pressed = true;
      return flags.pressed && !disabled;
    },
    get hovered() {
      flags.read.hovered = true;
      return flags.hovered && !disabled;
    },
    get focused() {
      flags.read.focused = true;
      return flags.focused;
    },
    disabled,
  };
}

// The interaction state (null when not `watched`, that is when no function of the control shows
// it) and the control's handlers for its host view.
function useInteraction(props, watched) {
  const flagsRef = React.useRef(null);
  const [, renderAgain] = React.useReducer((count) => count + 1, 0);
  // Flags are kept only while watched: unwatched, their events are not heard, so what they said
  // before may no longer hold.
  if (!watched) flagsRef.current = null;
  else if (flagsRef.current === null) flagsRef.current = idleFlags();
  const flags = flagsRef.current;
  const disabled = !!props.disabled;
  const handlers = {
    onClick: disabled || typeof props.onClick !== 'function' ? undefined : (event) => props.onClick(event),
  };
  for (const [name, on, off, whileDisabled] of flagEvents) {
    for (const [handler, value] of [[on, true], [off, false]]) {
      const caller = typeof props[handler] === 'function' && (whileDisabled || !disabled) ? props[handler] : null;
      if (!watched && !caller) {
        handlers[handler] = undefined;
        continue;
      }
      handlers[handler] = (event) => {
        if (flags && flags[name] !== value) {
          flags[name] = value;
          if (flags.read[name] && (name === 'focused' || !disabled)) renderAgain();
        }
        if (caller) caller(event);
      };
    }
  }
  return [flags && interactionState(flags, disabled), handlers];
}

// The props of a pressable control for its host view: the caller's props without the ones the
// control handles itself (`handled`: interaction handlers and the keys it sets), then the
// control's handlers. Copied key by key: deleting keys from a copy would leave the engine a
// slow dictionary object per control.
function hostPropsOf(props, handlers, handled) {
  const out = {};
  for (const key in props) {
    if (!(key in handlers) && !handled.includes(key)) out[key] = props[key];
  }
  for (const key in handlers) out[key] = handlers[key];
  return out;
}

// An area that can be pressed: by mouse, or with Space/Enter when it has the keyboard focus
// (Tab moves it). `style` and `children` may be functions of { pressed, hovered, focused,
// disabled }. onClick, onPointerDown, onPointerUp, onPointerEnter, onPointerLeave, onFocus, onBlur.
//   <MouseArea onClick={save} style={({ pressed, hovered }) => [styles.button, hovered && styles.hover, pressed && styles.down]}>
//     {({ pressed }) => <Text>{pressed ? 'Saving…' : 'Save'}</Text>}
//   </MouseArea>
const mouseAreaKeys = ['style', 'children', 'disabled'];
export function MouseArea(props) {
  const { style, children } = props;
  const [state, handlers] = useInteraction(props, typeof style === 'function' || typeof children === 'function');
  const out = hostPropsOf(props, handlers, mouseAreaKeys);
  out.disabled = !!props.disabled;
  out.style = typeof style === 'function' ? style(state) : style;
  return h('MouseArea', out, typeof children === 'function' ? children(state) : children);
}

// A push button with a `title`; `style` may be a function of { pressed, hovered, focused,
// disabled }, like MouseArea's.
//   <Button title="Send" onClick={send} disabled={!ready} />
const buttonKeys = ['style', 'title', 'disabled'];
export function Button(props) {
  const { style, title } = props;
  const [state, handlers] = useInteraction(props, typeof style === 'function');
  const out = hostPropsOf(props, handlers, buttonKeys);
  if (out['aria-label'] === undefined) out['aria-label'] = title === undefined ? undefined : String(title);
  out.title = title === undefined ? '' : String(title);
  out.disabled = !!props.disabled;
  out.style = typeof style === 'function' ? style(state) : style;
  return h('Button', out);
}

// An on/off switch, on while `checked`. onChange({ checked }). With `checked` it is controlled: a
// change the app does not take over is undone.
//   <Switch checked={enabled} onChange={(e) => setEnabled(e.checked)} />
export function Switch({ checked, ...props }) {
  return h('Switch', { ...props, checked: checked === undefined ? undefined : !!checked });
}

// A slider from `min` (0) to `max` (1) in steps of `step` (0: continuous), as the web's range
// input. onChange({ value }).
//   <Slider value={volume} min={0} max={100} step={1} onChange={(e) => setVolume(e.value)} />
export function Slider({ min = 0, max = 1, step = 0, ...props }) {
  return h('Slider', { ...props, min, max, step });
}

// A drop-down, as the web's <select>. Items come from `items` ([{ label, value }]) or from
// ComboBox.Option children, like the web's <option>: the label is its `label`, else its text.
// `value` is the chosen item's; onChange({ value, index }); `disabled` greys it out.
//   <ComboBox value={lang} onChange={(e) => setLang(e.value)}>
//     <ComboBox.Option value="en">English</ComboBox.Option>
//     <ComboBox.Option value="de">Deutsch</ComboBox.Option>
//   </ComboBox>
export function ComboBox({ items, children, disabled = false, ...props }) {
  const list = items
    ? items.map((item) => ({ label: String(item.label), value: item.value }))
    : React.Children.toArray(children)
      .filter((child) => child && child.props)
      .map((child) => ({ label: optionLabel(child.props), value: child.props.value }));
  return h('ComboBox', { ...props, items: list, disabled: !!disabled });
}
function optionLabel({ label, children }) {
  if (label !== undefined) return String(label);
  return React.Children.toArray(children).filter((part) => typeof part === 'string' || typeof part === 'number').join('');
}
function ComboBoxOption() {
  return null;
}
ComboBox.Option = ComboBoxOption;

// A dialog window over the main window, showing its children while `open` (default true, so
// `{shown && <Dialog>…</Dialog>}` works too). The person closing it (Escape, the close button)
// calls onCancel, as the web's <dialog> does; set `open` false to close it.
//   <Dialog open={open} title="Details" onCancel={() => setOpen(false)}>
//     <View style={{ padding: 16 }}><Text>…</Text></View>
//   </Dialog>
export function Dialog({ open = true, ...props }) {
  return h('Dialog', { ...props, open: !!open });
}

// The window's menu bar: the Menus inside it, in their order, replace the application's own menu
// while it is rendered (one at a time; it takes no room wherever it is in the tree).
//   <MenuBar>
//     <Menu title="&File">
//       <MenuItem text="&New" shortcut="Ctrl+N" onClick={newNote} />
//       <MenuItem text="Save &As…" shortcut="Ctrl+Shift+S" onClick={saveAs} disabled={!note} />
//       <MenuSeparator />
//       <MenuItem role="quit" />
//     </Menu>
//     <Menu title="&Edit">
//       <MenuItem role="undo" /><MenuItem role="redo" /><MenuSeparator />
//       <MenuItem role="cut" /><MenuItem role="copy" /><MenuItem role="paste" /><MenuItem role="selectAll" />
//     </Menu>
//     <Menu title="&Help"><MenuItem role="about" /></Menu>
//   </MenuBar>
export const MenuBar = 'MenuBar';

// A menu titled `title` ("&" marks the letter that Alt opens it with), greyed out when `disabled`.
// In a MenuBar it is one of the bar's menus, in a Menu a submenu. Anywhere else it is the context
// menu of the view it is in: the right button or the Menu key opens it over that view and the
// views inside it (a TextInput keeps its own unless it holds one).
//   <View style={styles.card}>
//     <Menu><MenuItem text="Delete" onClick={() => remove(item.id)} /></Menu>
//     <Text>{item.title}</Text>
//   </View>
export const Menu = 'Menu';

// An item of a Menu: `text`, the accelerator `shortcut` ('Ctrl+N', 'Ctrl+Shift+S'), `disabled`,
// and a check mark with `checkable` or `checked` (controlled: an item whose `checked` the app does
// not change back stays as the app has it). onClick({ checked }). A `role` makes it a standard
// item with the desktop's text and accelerator unless given: 'quit', 'about' (the app's name and
// version), and 'cut', 'copy', 'paste', 'undo', 'redo', 'selectAll', which act on the focused
// control. onClick is called for these too.
//   <MenuItem text="Word wrap" checked={wrap} onClick={(e) => setWrap(e.checked)} />
export const MenuItem = 'MenuItem';

// A line between items.
export const MenuSeparator = 'MenuSeparator';

// A key sequence that calls onActivated whenever the window is active, whichever control has the
// focus (a text input too), unless `disabled`. It takes no room wherever it is in the tree. Two
// with the same sequence, or one and a menu item's shortcut, cancel each other.
//   <Shortcut sequence="Ctrl+N" onActivated={newNote} />
export const Shortcut = 'Shortcut';
