// Types of the `fernwick` import: the host components with their props, the root registration and
// the native modules' records. The host's globals (NativeModules, …) come with it (globals.d.ts).
/// <reference path="./globals.d.ts" />
import type { ReactNode } from 'react';

export * from './modules';

export type ColorValue = string;
export type DimensionValue = number | `${number}%` | 'auto';

/** The style properties every host component takes. */
export interface ViewStyle {
  display?: 'flex' | 'none';
  flex?: number;
  flexDirection?: 'row' | 'column' | 'row-reverse' | 'column-reverse';
  flexWrap?: 'nowrap' | 'wrap' | 'wrap-reverse';
  flexGrow?: number;
  flexShrink?: number;
  flexBasis?: DimensionValue;
  justifyContent?: 'flex-start' | 'flex-end' | 'center' | 'space-between' | 'space-around' | 'space-evenly';
  alignItems?: 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'baseline';
  alignSelf?: 'auto' | 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'baseline';
  alignContent?: 'flex-start' | 'flex-end' | 'center' | 'stretch' | 'space-between' | 'space-around';
  gap?: number;
  rowGap?: number;
  columnGap?: number;
  width?: DimensionValue;
  height?: DimensionValue;
  minWidth?: DimensionValue;
  minHeight?: DimensionValue;
  maxWidth?: DimensionValue;
  maxHeight?: DimensionValue;
  aspectRatio?: number;
  position?: 'relative' | 'absolute';
  top?: DimensionValue;
  right?: DimensionValue;
  bottom?: DimensionValue;
  left?: DimensionValue;
  overflow?: 'visible' | 'hidden';
  padding?: number;
  paddingTop?: number;
  paddingRight?: number;
  paddingBottom?: number;
  paddingLeft?: number;
  paddingHorizontal?: number;
  paddingVertical?: number;
  margin?: number;
  marginTop?: number;
  marginRight?: number;
  marginBottom?: number;
  marginLeft?: number;
  marginHorizontal?: number;
  marginVertical?: number;
  backgroundColor?: ColorValue;
  opacity?: number;
  borderWidth?: number;
  borderTopWidth?: number;
  borderRightWidth?: number;
  borderBottomWidth?: number;
  borderLeftWidth?: number;
  borderColor?: ColorValue;
  borderStyle?: 'solid' | 'dashed' | 'dotted';
  borderRadius?: number;
  borderTopLeftRadius?: number;
  borderTopRightRadius?: number;
  borderBottomLeftRadius?: number;
  borderBottomRightRadius?: number;
}

export interface TextStyle extends ViewStyle {
  color?: ColorValue;
  fontFamily?: string;
  fontSize?: number;
  fontWeight?: 'normal' | 'bold' | '100' | '200' | '300' | '400' | '500' | '600' | '700' | '800' | '900' | number;
  fontStyle?: 'normal' | 'italic';
  textAlign?: 'auto' | 'left' | 'right' | 'center' | 'justify';
  lineHeight?: number;
  letterSpacing?: number;
  textDecorationLine?: 'none' | 'underline' | 'line-through' | 'underline line-through';
  textTransform?: 'none' | 'uppercase' | 'lowercase' | 'capitalize';
}

/** A style, or a list of them (later ones win); false, null and undefined entries are skipped. */
export type StyleProp<T> = T | null | undefined | false | ReadonlyArray<StyleProp<T>>;

export interface ViewProps {
  style?: StyleProp<ViewStyle>;
  /** The view's name for tests (its object name). */
  testID?: string;
  children?: ReactNode;
}

export interface TextProps {
  style?: StyleProp<TextStyle>;
  testID?: string;
  children?: ReactNode;
}

export interface ButtonProps {
  title: string;
  onPress?: () => void;
  disabled?: boolean;
  style?: StyleProp<TextStyle>;
  testID?: string;
}

export interface TextInputProps {
  value?: string;
  placeholder?: string;
  onChangeText?: (text: string) => void;
  onSubmitEditing?: (event: { text: string }) => void;
  style?: StyleProp<TextStyle>;
  testID?: string;
}

export interface ScrollViewProps extends ViewProps {}

export interface ImageProps {
  /** A data: URI with Base64 PNG or JPEG. */
  source: string | { uri: string };
  style?: StyleProp<ViewStyle>;
  testID?: string;
}

export declare function View(props: ViewProps): ReactNode;
export declare function Text(props: TextProps): ReactNode;
export declare function Button(props: ButtonProps): ReactNode;
export declare function TextInput(props: TextInputProps): ReactNode;
export declare function ScrollView(props: ScrollViewProps): ReactNode;
export declare function Image(props: ImageProps): ReactNode;

export declare const AppRegistry: typeof globalThis.AppRegistry;
