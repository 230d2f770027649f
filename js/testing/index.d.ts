// Types of `fernwick/testing`: an app's components rendered in Node against Fernwick's native
// side in memory (docs/testing.md).
import type * as React from 'react';
import type { ModuleMap } from '../types/modules';

/** A view on screen, as a query found it; it follows the view as the app changes it. */
export interface FoundView {
  /** The host type: "View", "Text", "Button", "TextInput", "ScrollView", … */
  readonly type: string;
  /** The props as the native side has them: handlers as true, the style as one object. */
  readonly props: Readonly<Record<string, any>>;
  /** What it shows: a Text its text, a Button its title, a TextInput its text, else the text inside. */
  readonly text: string;
  /** Its role: the `role` prop, else its kind's ("button", "textbox", "switch", "img", …); "" for none. */
  readonly role: string;
  /** Its accessible name: aria-label, else its title, text, placeholder or testId. */
  readonly name: string;
  /** Whether it is still on screen (not removed, not hidden). */
  readonly shown: boolean;
  readonly parent: FoundView | null;
  readonly children: FoundView[];
}

/** Text to find: the whole text, spaces collapsed, or a pattern. */
export type TextMatch = string | RegExp;
export type Role = 'button' | 'textbox' | 'switch' | 'slider' | 'combobox' | 'progressbar' | 'img' | 'dialog' |
  'list' | 'listitem' | 'heading' | (string & {});
export interface WaitOptions {
  /** How long to wait, in ms (default 2000). */
  timeout?: number;
  /** How long between tries, in ms (default 10). */
  interval?: number;
}
export interface RoleOptions {
  /** The accessible name. */
  name?: TextMatch;
}

/** Queries for views on screen: getBy… throws unless exactly one matches, getAllBy… unless one or more do,
 * queryBy… answers null for none, findBy… waits for one (waitFor). */
export interface Queries {
  getByText(text: TextMatch): FoundView;
  getAllByText(text: TextMatch): FoundView[];
  queryByText(text: TextMatch): FoundView | null;
  queryAllByText(text: TextMatch): FoundView[];
  findByText(text: TextMatch, options?: WaitOptions): Promise<FoundView>;
  findAllByText(text: TextMatch, options?: WaitOptions): Promise<FoundView[]>;

  getByRole(role: Role, options?: RoleOptions): FoundView;
  getAllByRole(role: Role, options?: RoleOptions): FoundView[];
  queryByRole(role: Role, options?: RoleOptions): FoundView | null;
  queryAllByRole(role: Role, options?: RoleOptions): FoundView[];
  findByRole(role: Role, options?: RoleOptions & WaitOptions): Promise<FoundView>;
  findAllByRole(role: Role, options?: RoleOptions & WaitOptions): Promise<FoundView[]>;

  getByTestId(id: string): FoundView;
  getAllByTestId(id: string): FoundView[];
  queryByTestId(id: string): FoundView | null;
  queryAllByTestId(id: string): FoundView[];
  findByTestId(id: string, options?: WaitOptions): Promise<FoundView>;
  findAllByTestId(id: string, options?: WaitOptions): Promise<FoundView[]>;

  /** The views on screen as indented lines, for reading. */
  outline(): string;
}

export interface Rendered extends Queries {
  /** Renders another element in the same root (new props for the same component keep its state). */
  rerender(element: React.ReactNode): void;
  unmount(): void;
}

/** Renders `element` as the app's root; the first frame is on screen when it returns. */
export function render(element: React.ReactNode): Rendered;
/** The queries, limited to what is inside `view`. */
export function within(view: FoundView): Queries;
/** Unmounts what the test rendered, forgets its mocks and sets the window (its size, scheme and title) back; runs by itself after each test. */
export function cleanup(): void;
/** Calls `check` until it does not throw, letting the app run between tries; answers what it returned. */
export function waitFor<T>(check: () => T | Promise<T>, options?: WaitOptions): Promise<T>;

/** A click on the view, or on the Button or MouseArea that holds it; a disabled one takes none. */
export function click(view: FoundView): Promise<void>;
/** Types `text` at the end of a TextInput's text, a character at a time (onKeyDown, onChange with each
 * value, onKeyUp); "\n" is Enter: a new line in a multiline TextInput, onSubmit in a one-line one. */
export function type(view: FoundView, text: string): Promise<void>;
/** Empties a TextInput (onChange with ""). */
export function clear(view: FoundView): Promise<void>;
/** Enter in a one-line TextInput (onKeyDown, onSubmit with its value, onKeyUp). */
export function submit(view: FoundView): Promise<void>;
export interface ScrollFields {
  scrollTop?: number; scrollLeft?: number;
  scrollHeight?: number; scrollWidth?: number;
  clientHeight?: number; clientWidth?: number;
}
/** Scrolls the ScrollView or ListView that is or holds the view (onScroll with these fields). */
export function scroll(view: FoundView, fields: ScrollFields): Promise<void>;
/** Sends the view an event of the view protocol ("change", "cancel", "layout", "focus", …). */
export function dispatch(view: FoundView, name: string, payload?: object): Promise<void>;

/** Sets the window as the desktop reports its changes; each test starts at 1024 x 768, light. */
export function setWindow(window: { width?: number; height?: number; colorScheme?: 'light' | 'dark' }): Promise<void>;

/** The desktop services' module behind showMessage, clipboard and open; it has answers of its own until mocked. */
export interface ShellModule {
  alert(title: string, message: string, buttons: Array<{ text: string; style: 'default' | 'cancel' | 'destructive' }>): Promise<number>;
  getClipboard(): Promise<string>;
  setClipboard(text: string): void;
  openURL(url: string): Promise<void>;
  getAppearance(): Promise<'light' | 'dark'>;
  getWindowSize(): Promise<{ width: number; height: number }>;
  setWindowTitle(title: string): Promise<void>;
  setWindowSizeLimits(limits: { minWidth: number; minHeight: number; maxWidth: number; maxHeight: number }): Promise<void>;
}
export type MockableModules = ModuleMap & { RNShell: ShellModule };
export interface ModuleCall { method: string; args: unknown[] }

/** Answers a native module's calls from `methods` until the test ends; returns the record of its calls. */
export function mockModule<Name extends keyof MockableModules>(name: Name, methods: Partial<MockableModules[Name]>): { calls: ModuleCall[] };
/** An error as a native module rejects with it. */
export function moduleError(code: string, message: string): Error & {
  code: string; domain: string; userInfo: null; nativeStackIOS: string[];
};
