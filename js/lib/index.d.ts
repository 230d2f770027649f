// Types of the `fernwick` library, for editors and the TypeScript checker (js/types/index.d.ts
// adds the native modules' own types).
import type * as React from 'react';
import type { NativeModulesMap } from '../types/modules';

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

export interface NativeEvent<T> {
  type: string;
  target: unknown;
  currentTarget: unknown;
  nativeEvent: T;
  timeStamp: number;
}
export type LayoutEvent = NativeEvent<{ layout: { x: number; y: number; width: number; height: number } }>;
export type ScrollEvent = NativeEvent<{
  contentOffset: { x: number; y: number };
  contentSize: { width: number; height: number };
  layoutMeasurement: { width: number; height: number };
}>;

interface CommonProps {
  style?: StyleProp;
  testID?: string;
  accessibilityLabel?: string;
  onLayout?: (event: LayoutEvent) => void;
}

export interface HostInstance {
  focus(): void;
  blur(): void;
  isFocused(): boolean;
  clear(): void;
  selectAll(): void;
  scrollTo(options: { x?: number; y?: number; animated?: boolean }): void;
  scrollToEnd(options?: { animated?: boolean }): void;
}

export interface ViewProps extends CommonProps { children?: React.ReactNode }
export interface TextProps extends CommonProps { children?: React.ReactNode; numberOfLines?: number; selectable?: boolean }
export interface ImageProps extends CommonProps {
  source: string | { uri: string };
  resizeMode?: 'cover' | 'contain' | 'stretch' | 'center';
  onLoad?: (event: NativeEvent<{ width: number; height: number }>) => void;
  onError?: (event: NativeEvent<{ message: string }>) => void;
}
export interface TextInputProps extends CommonProps {
  value?: string; defaultValue?: string; placeholder?: string; multiline?: boolean; secureTextEntry?: boolean;
  maxLength?: number; editable?: boolean; autoFocus?: boolean;
  onChangeText?: (text: string) => void;
  onChange?: (event: NativeEvent<{ text: string }>) => void;
  onSubmitEditing?: (event: NativeEvent<{ text: string }>) => void;
  onKeyPress?: (event: NativeEvent<{ key: string }>) => void;
  onFocus?: (event: NativeEvent<object>) => void;
  onBlur?: (event: NativeEvent<object>) => void;
  ref?: React.Ref<HostInstance>;
}
export interface ScrollViewProps extends CommonProps {
  children?: React.ReactNode; horizontal?: boolean; contentContainerStyle?: StyleProp;
  onScroll?: (event: ScrollEvent) => void;
  ref?: React.Ref<HostInstance>;
}
export interface InteractionState { pressed: boolean; hovered: boolean; focused: boolean; disabled: boolean }
interface PressProps {
  disabled?: boolean;
  onPress?: (event: NativeEvent<object>) => void;
  onPressIn?: (event: NativeEvent<object>) => void;
  onPressOut?: (event: NativeEvent<object>) => void;
  onHoverIn?: (event: NativeEvent<object>) => void;
  onHoverOut?: (event: NativeEvent<object>) => void;
  onFocus?: (event: NativeEvent<object>) => void;
  onBlur?: (event: NativeEvent<object>) => void;
}
export interface PressableProps extends Omit<CommonProps, 'style'>, PressProps {
  style?: StyleProp | ((state: InteractionState) => StyleProp);
  children?: React.ReactNode | ((state: InteractionState) => React.ReactNode);
}
export interface ButtonProps extends Omit<CommonProps, 'style'>, PressProps {
  title: string;
  style?: StyleProp | ((state: InteractionState) => StyleProp);
}
export interface SwitchProps extends CommonProps { value?: boolean; disabled?: boolean; onValueChange?: (value: boolean) => void }
export interface SliderProps extends CommonProps {
  value?: number; minimumValue?: number; maximumValue?: number; step?: number; disabled?: boolean;
  onValueChange?: (value: number) => void;
}
export interface PickerItem<T> { label: string; value: T }
export interface PickerProps<T> extends CommonProps {
  items?: PickerItem<T>[]; children?: React.ReactNode; selectedValue?: T; enabled?: boolean;
  onValueChange?: (value: T, index: number) => void;
}
export interface ModalProps extends CommonProps {
  visible?: boolean; title?: string; children?: React.ReactNode; onRequestClose?: () => void;
}
export interface ListProps<T> extends CommonProps {
  data: readonly T[];
  renderItem: (info: { item: T; index: number }) => React.ReactNode;
  keyExtractor?: (item: T, index: number) => string;
  itemHeight?: number;
  estimatedItemHeight?: number;
  horizontal?: boolean;
  ListEmptyComponent?: React.ComponentType | React.ReactElement;
  onEndReached?: (info: { distanceFromEnd: number }) => void;
  onEndReachedThreshold?: number;
  onScroll?: (event: ScrollEvent) => void;
  contentContainerStyle?: StyleProp;
  ref?: React.Ref<ListHandle>;
}
export interface ListHandle {
  scrollToIndex(options: { index: number; animated?: boolean }): void;
  scrollToOffset(options: { offset: number; animated?: boolean }): void;
  scrollToEnd(options?: { animated?: boolean }): void;
}

export const View: React.FC<ViewProps & { ref?: React.Ref<HostInstance> }>;
export const Text: React.FC<TextProps>;
export const Image: React.FC<ImageProps>;
export const TextInput: React.FC<TextInputProps>;
export const ScrollView: React.FC<ScrollViewProps>;
export const Pressable: React.FC<PressableProps>;
export const Button: React.FC<ButtonProps>;
export const Switch: React.FC<SwitchProps>;
export const Slider: React.FC<SliderProps>;
export const ActivityIndicator: React.FC<CommonProps & { animating?: boolean }>;
export const ProgressBar: React.FC<CommonProps & { progress?: number; indeterminate?: boolean }>;
export const Modal: React.FC<ModalProps>;
export const Picker: (<T>(props: PickerProps<T>) => React.ReactElement) & { Item: React.FC<PickerItem<unknown>> };
export function List<T>(props: ListProps<T>): React.ReactElement;

export const StyleSheet: {
  create<T extends Record<string, Style>>(styles: T): T;
  flatten(style: StyleProp): Style;
  compose(a: StyleProp, b: StyleProp): StyleProp;
  hairlineWidth: number;
  absoluteFill: Style;
  absoluteFillObject: Style;
};

export interface WindowSize { width: number; height: number; scale: number; fontScale: number }
export interface Subscription { remove(): void }
export const Alert: {
  alert(title: string, message?: string, buttons?: { text?: string; onPress?: () => void }[]): Promise<number>;
};
export const Clipboard: { getString(): Promise<string>; setString(text: string): Promise<void> };
export const Linking: { canOpenURL(url: string): Promise<boolean>; openURL(url: string): Promise<void> };
export const Dimensions: {
  get(which?: 'window' | 'screen'): WindowSize;
  addEventListener(type: 'change', handler: (sizes: { window: WindowSize; screen: WindowSize }) => void): Subscription;
};
export function useWindowDimensions(): WindowSize;
export type ColorScheme = 'light' | 'dark';
export const Appearance: {
  getColorScheme(): ColorScheme;
  addChangeListener(handler: (change: { colorScheme: ColorScheme }) => void): Subscription;
};
export function useColorScheme(): ColorScheme;
export const Platform: { OS: 'linux'; select<T>(choices: { linux?: T; default?: T }): T | undefined };

/** The native modules, each under its name (also the global NativeModules). */
export const NativeModules: NativeModulesMap;

export const AppRegistry: {
  registerComponent(name: string, provider: () => React.ComponentType<any>): string;
  getAppKeys(): string[];
  runApplication(name: string, parameters?: { initialProps?: object }): void;
  unmountApplication(): void;
};
export function createRoot(): { render(element: React.ReactNode): void; unmount(): void };
export const rendererStats: {
  crossings(): number;
  operations(): number;
  liveViews(): number;
  flush(): void;
};
