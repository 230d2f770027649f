// Fernwick's library for script authors: React components on the native views, styles, hooks and
// desktop services. A bundle imports it as `fernwick`:
//
//   import React, { useState } from 'react';
//   import { AppRegistry, View, Text, Button, StyleSheet } from 'fernwick';
//
//   function Counter() {
//     const [count, setCount] = useState(0);
//     return (
//       <View style={styles.page}>
//         <Text>Pressed {count} times</Text>
//         <Button title="Press" onPress={() => setCount(count + 1)} />
//       </View>
//     );
//   }
//   const styles = StyleSheet.create({ page: { padding: 16, gap: 8 } });
//   AppRegistry.registerComponent('Fernwick', () => Counter);
export {
  View, Text, Image, ScrollView, TextInput, Pressable, Button, Switch, Slider, ActivityIndicator, ProgressBar, Modal, Picker,
} from './components.js';
export { List } from './List.js';
export { StyleSheet } from './style.js';
export {
  Alert, Clipboard, Linking, Dimensions, useWindowDimensions, Appearance, useColorScheme, Platform,
} from './services.js';
export { AppRegistry } from './app.js';
// The native modules, as the global NativeModules holds them.
export const NativeModules = globalThis.NativeModules;
export { createRoot, rendererStats } from './renderer.js';
