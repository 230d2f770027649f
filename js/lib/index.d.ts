// Types of the `fernwick` library, for editors and the TypeScript checker (js/types/index.d.ts
// adds the native modules' own types).
import type * as React from 'react';
import type { ModuleMap } from '../types/modules';

export type DimensionValue = number | `${number}%` | 'auto';
export type ColorValue = string;

export interface Style {
  display?: 'flex' | 'none';
  position?: 'relative' | 'absolute';
  top?: DimensionValue; right?: DimensionValue; bottom?: DimensionValue; left?: DimensionValue;
  flexDirection?: 'row' | 'row-reverse' | 'column' | 'column-reverse';
  flexWrap?: 'nowrap' | 'wrap' | 'wrap-reverse';
  justifyContent?: 'flex-start' | 'flex-end' | 'center' | 'space-between' | 'space-around' | 'space-evenly';
  alignItems?: 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'baseline';
  alignSelf?: 'auto' | 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'baseline';
  alignContent?: 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'space-between' | 'space-around' | 'space-evenly';
  flex?: number; flexGrow?: number; flexShrink?: number; flexBasis?: DimensionValue;
  gap?: number; rowGap?: number; columnGap?: number;
  width?: DimensionValue; height?: DimensionValue;
  minWidth?: DimensionValue; minHeight?: DimensionValue; maxWidth?: DimensionValue; maxHeight?: DimensionValue;
  aspectRatio?: number;
  padding?: DimensionValue; paddingHorizontal?: DimensionValue; paddingVertical?: DimensionValue;
  paddingTop?: DimensionValue; paddingRight?: DimensionValue; paddingBottom?: DimensionValue; paddingLeft?: DimensionValue;
  margin?: DimensionValue; marginHorizontal?: DimensionValue; marginVertical?: DimensionValue;
  marginTop?: DimensionValue; marginRight?: DimensionValue; marginBottom?: DimensionValue; marginLeft?: DimensionValue;
  borderWidth?: number; borderTopWidth?: number; borderRightWidth?: number; borderBottomWidth?: number; borderLeftWidth?: number;
  overflow?: 'visible' | 'hidden' | 'scroll';
  backgroundColor?: ColorValue; opacity?: number;
  borderRadius?: number; borderTopLeftRadius?: number; borderTopRightRadius?: number;
  borderBottomLeftRadius?: number; borderBottomRightRadius?: number;
  borderColor?: ColorValue; borderTopColor?: ColorValue; borderRightColor?: ColorValue;
  borderBottomColor?: ColorValue; borderLeftColor?: ColorValue;
  borderStyle?: 'solid' | 'dashed' | 'dotted';
  color?: ColorValue; fontFamily?: string; fontSize?: number;
  fontWeight?: 'normal' | 'bold' | '100' | '200' | '300' | '400' | '500' | '600' | '700' | '800' | '900' | number;
  fontStyle?: 'normal' | 'italic'; textAlign?: 'auto' | 'left' | 'right' | 'center' | 'justify';
  lineHeight?: number; letterSpacing?: number;
  textDecorationLine?: 'none' | 'underline' | 'line-through' | 'underline line-through';
  textTransform?: 'none' | 'uppercase' | 'lowercase' | 'capitalize';
}
export type StyleProp = Style | null | undefined | false | readonly StyleProp[];

/** An event: its own fields beside the ones every event has. */
export type ViewEvent<T = {}> = T & {
  type: string;
  target: unknown;
  currentTarget: unknown;
  timeStamp: number;
};
export type LayoutEvent = ViewEvent<{ x: number; y: number; width: number; height: number }>;
/** A scroll, as the web's element reports it. */
export type ScrollEvent = ViewEvent<{
  scrollLeft: number; scrollTop: number;
  scrollWidth: number; scrollHeight: number;
  clientWidth: number; clientHeight: number;
}>;

/** A key as the web's KeyboardEvent has it: `key` is what it means ('a', 'A', 'Enter',
 * 'ArrowLeft', 'Control'), `code` which key it is whatever the layout ('KeyA', 'NumpadEnter'). */
export type KeyboardEvent = ViewEvent<{
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
}>;
/** The keys a focusable view gets. */
interface KeyProps {
  onKeyDown?: (event: KeyboardEvent) => void;
  onKeyUp?: (event: KeyboardEvent) => void;
}

interface CommonProps {
  style?: StyleProp;
  testId?: string;
  'aria-label'?: string;
  /** The role screen readers see, as on the web; a ListView and its rows have theirs already. */
  role?: 'list' | 'listitem' | 'button' | 'heading' | 'img';
  onLayout?: (event: LayoutEvent) => void;
}

/** "smooth" animates; "auto" and "instant" jump, as on the web. */
export type ScrollBehavior = 'auto' | 'instant' | 'smooth';
export interface ScrollToOptions { left?: number; top?: number; behavior?: ScrollBehavior }

export interface HostInstance {
  focus(): void;
  blur(): void;
  isFocused(): boolean;
  clear(): void;
  selectAll(): void;
  scrollTo(options: ScrollToOptions): void;
  scrollTo(left: number, top: number): void;
  scrollToEnd(options?: { behavior?: ScrollBehavior }): void;
}

export interface ViewProps extends CommonProps, KeyProps {
  children?: React.ReactNode;
  /** Takes the keyboard focus, as on the web: 0 or more from Tab and a click, below 0 from a click or focus() only. */
  tabIndex?: number;
  onFocus?: (event: ViewEvent) => void;
  onBlur?: (event: ViewEvent) => void;
}
export interface TextProps extends CommonProps { children?: React.ReactNode; maxLines?: number; selectable?: boolean }
export interface ImageProps extends CommonProps {
  /** A `data:`, `file:` or `http(s):` URI. */
  src: string;
  objectFit?: 'cover' | 'contain' | 'fill' | 'none';
  onLoad?: (event: ViewEvent<{ width: number; height: number }>) => void;
  onError?: (event: ViewEvent<{ message: string }>) => void;
}
export interface TextInputProps extends CommonProps, KeyProps {
  value?: string; defaultValue?: string; placeholder?: string; multiline?: boolean; type?: 'text' | 'password';
  maxLength?: number; readOnly?: boolean; autoFocus?: boolean;
  onChange?: (event: ViewEvent<{ value: string }>) => void;
  onSubmit?: (event: ViewEvent<{ value: string }>) => void;
  onFocus?: (event: ViewEvent) => void;
  onBlur?: (event: ViewEvent) => void;
  ref?: React.Ref<HostInstance>;
}
export interface ScrollViewProps extends CommonProps, KeyProps {
  children?: React.ReactNode; horizontal?: boolean; contentStyle?: StyleProp;
  onScroll?: (event: ScrollEvent) => void;
  ref?: React.Ref<HostInstance>;
}
export interface InteractionState { pressed: boolean; hovered: boolean; focused: boolean; disabled: boolean }
interface PressProps extends KeyProps {
  disabled?: boolean;
  onClick?: (event: ViewEvent) => void;
  onPointerDown?: (event: ViewEvent) => void;
  onPointerUp?: (event: ViewEvent) => void;
  onPointerEnter?: (event: ViewEvent) => void;
  onPointerLeave?: (event: ViewEvent) => void;
  onFocus?: (event: ViewEvent) => void;
  onBlur?: (event: ViewEvent) => void;
}
export interface MouseAreaProps extends Omit<CommonProps, 'style'>, PressProps {
  style?: StyleProp | ((state: InteractionState) => StyleProp);
  children?: React.ReactNode | ((state: InteractionState) => React.ReactNode);
}
export interface ButtonProps extends Omit<CommonProps, 'style'>, PressProps {
  title: string;
  style?: StyleProp | ((state: InteractionState) => StyleProp);
}
export interface SwitchProps extends CommonProps {
  checked?: boolean; disabled?: boolean;
  onChange?: (event: ViewEvent<{ checked: boolean }>) => void;
}
export interface SliderProps extends CommonProps {
  value?: number; min?: number; max?: number; step?: number; disabled?: boolean;
  onChange?: (event: ViewEvent<{ value: number }>) => void;
}
export interface ComboBoxItem<T> { label: string; value: T }
export interface ComboBoxOptionProps<T> { value: T; label?: string; children?: React.ReactNode }
export interface ComboBoxProps<T> extends CommonProps {
  items?: ComboBoxItem<T>[]; children?: React.ReactNode; value?: T; disabled?: boolean;
  onChange?: (event: ViewEvent<{ value: T; index: number }>) => void;
}
export interface DialogProps extends CommonProps {
  /** Shown while true (the default). */
  open?: boolean; title?: string; children?: React.ReactNode;
  /** The person closed the dialog (Escape, the close button); set `open` false to follow. */
  onCancel?: (event: ViewEvent) => void;
}
export interface ListViewProps<T> extends CommonProps, KeyProps {
  data: readonly T[];
  delegate: (info: { item: T; index: number }) => React.ReactNode;
  itemKey?: (item: T, index: number) => string;
  itemHeight?: number;
  estimatedItemHeight?: number;
  horizontal?: boolean;
  empty?: React.ComponentType | React.ReactElement;
  onNearEnd?: (info: { distanceFromEnd: number }) => void;
  nearEndThreshold?: number;
  onScroll?: (event: ScrollEvent) => void;
  contentStyle?: StyleProp;
  ref?: React.Ref<ListViewHandle>;
}
export interface ListViewHandle {
  /** Scrolls the row of `index` to the start of the list. */
  scrollToItem(index: number, options?: { behavior?: ScrollBehavior }): void;
  scrollTo(options: ScrollToOptions): void;
  scrollToEnd(options?: { behavior?: ScrollBehavior }): void;
}

/** The window's menu bar: its Menus replace the application's own menu while it is rendered. */
export interface MenuBarProps { children?: React.ReactNode }
/** A menu of a MenuBar, a submenu of a Menu, or elsewhere the context menu of the view it is in. */
export interface MenuProps {
  /** The menu's title; "&" marks the letter Alt opens it with. */
  title?: string;
  disabled?: boolean;
  testId?: string;
  children?: React.ReactNode;
}
/** The standard items: quit, about (the app's name and version), and edits of the focused control. */
export type MenuItemRole = 'quit' | 'about' | 'cut' | 'copy' | 'paste' | 'undo' | 'redo' | 'selectAll';
export interface MenuItemProps {
  text?: string;
  /** An accelerator such as 'Ctrl+N' or 'Ctrl+Shift+S'. */
  shortcut?: string;
  checkable?: boolean;
  /** Controlled: the item shows what the app gives it. */
  checked?: boolean;
  disabled?: boolean;
  role?: MenuItemRole;
  testId?: string;
  /** `checked`: whether a checkable item is checked now. */
  onClick?: (event: ViewEvent<{ checked?: boolean }>) => void;
}
export interface ShortcutProps {
  /** A key sequence such as 'Ctrl+N' or 'Ctrl+Shift+S'. */
  sequence: string;
  disabled?: boolean;
  testId?: string;
  /** Whenever the window is active, whichever control has the focus. */
  onActivated?: (event: ViewEvent) => void;
}

export const View: React.FC<ViewProps & { ref?: React.Ref<HostInstance> }>;
export const Text: React.FC<TextProps>;
export const Image: React.FC<ImageProps>;
export const TextInput: React.FC<TextInputProps>;
export const ScrollView: React.FC<ScrollViewProps>;
export const MouseArea: React.FC<MouseAreaProps>;
export const Button: React.FC<ButtonProps>;
export const Switch: React.FC<SwitchProps>;
export const Slider: React.FC<SliderProps>;
export const BusyIndicator: React.FC<CommonProps & { running?: boolean; size?: 'small' | 'large'; color?: ColorValue }>;
export const ProgressBar: React.FC<CommonProps & { value?: number; indeterminate?: boolean }>;
export const Dialog: React.FC<DialogProps>;
export const ComboBox: (<T>(props: ComboBoxProps<T>) => React.ReactElement) & { Option: React.FC<ComboBoxOptionProps<unknown>> };
export function ListView<T>(props: ListViewProps<T>): React.ReactElement;
export const MenuBar: React.FC<MenuBarProps>;
export const Menu: React.FC<MenuProps>;
export const MenuItem: React.FC<MenuItemProps>;
export const MenuSeparator: React.FC<{}>;
export const Shortcut: React.FC<ShortcutProps>;

/** Names an app's styles: returns them as given, each checked as a Style. */
export function namedStyles<T extends Record<string, Style>>(styles: T): T;
/** One style object from a style or a nested list of them (empty when there is none). */
export function mergeStyle(style: StyleProp): Style;

export interface WindowSize { width: number; height: number }
export type Listener<E> = ((event: E) => void) | { handleEvent(event: E): void };
export interface MessageButton { text?: string; style?: 'default' | 'cancel' | 'destructive'; onClick?: () => void }
/** A native message box; resolves with the index of the clicked button (-1: none). */
export function showMessage(title: string, message?: string, buttons?: MessageButton[]): Promise<number>;
export const clipboard: { readText(): Promise<string>; writeText(text: string): Promise<void> };
/** Whether open() takes the URL (http:, https:, mailto: and file:). */
export function canOpen(url: string): boolean;
/** Opens a URL with the desktop's opener. */
export function open(url: string): Promise<void>;
export const window: {
  readonly innerWidth: number;
  readonly innerHeight: number;
  readonly devicePixelRatio: number;
  addEventListener(type: 'resize', listener: Listener<{ type: 'resize' }>): void;
  removeEventListener(type: 'resize', listener: Listener<{ type: 'resize' }>): void;
  /** Shows the window again (restored, raised and activated). */
  focus(): Promise<void>;
  /** Limits to the content's size in logical pixels; a missing one is no limit. */
  setSizeLimits(limits?: { minWidth?: number; minHeight?: number; maxWidth?: number; maxHeight?: number }): Promise<void>;
};
export interface NotificationAction { action: string; title?: string }
export interface NotificationOptions { body?: string; icon?: string; tag?: string; data?: unknown; actions?: NotificationAction[] }
export type NotificationEvent = { type: 'click' | 'close' | 'error'; action: string; message?: string; target: Notification };
/** A desktop notification, after the web's Notification; "click" carries the action ("" for the body). */
export class Notification {
  static readonly permission: 'granted';
  static requestPermission(): Promise<'granted'>;
  constructor(title: string, options?: NotificationOptions);
  readonly title: string;
  readonly body: string;
  readonly icon: string;
  readonly tag: string;
  readonly data: unknown;
  onclick: ((event: NotificationEvent) => void) | null;
  onclose: ((event: NotificationEvent) => void) | null;
  onerror: ((event: NotificationEvent) => void) | null;
  close(): void;
  addEventListener(type: 'click' | 'close' | 'error', listener: Listener<NotificationEvent>): void;
  removeEventListener(type: 'click' | 'close' | 'error', listener: Listener<NotificationEvent>): void;
}
/** The window's title, as the web's document.title ("" gives back the app's name). */
export const document: { title: string };
export function useWindowSize(): WindowSize;
export interface MediaQueryChange { type: 'change'; media: string; matches: boolean }
export interface MediaQuery {
  readonly media: string;
  readonly matches: boolean;
  addEventListener(type: 'change', listener: Listener<MediaQueryChange>): void;
  removeEventListener(type: 'change', listener: Listener<MediaQueryChange>): void;
}
/** The web's matchMedia; the desktop answers (prefers-color-scheme: light | dark). */
export function matchMedia(query: string): MediaQuery;
export function useMediaQuery(query: string): boolean;

/** The native modules, each under its name (also the global modules). */
export const modules: ModuleMap;

/** Names the root component; the host runs the one named "Fernwick". */
export function mount(name: string, component: React.ComponentType<any>): string;
/** The roots the host starts (also the global roots). */
export const roots: {
  mount(name: string, component: React.ComponentType<any>): string;
  names(): string[];
  run(name: string, parameters?: { initialProps?: object }): void;
  unmount(): void;
};
export function createRoot(): { render(element: React.ReactNode): void; unmount(): void };
export const rendererStats: {
  crossings(): number;
  operations(): number;
  liveViews(): number;
  flush(): void;
};
