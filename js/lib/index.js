// Fernwick's library for script authors: React components on the native views, styles, hooks and
// desktop services. A bundle imports it as `fernwick`:
//
//   import React, { useState } from 'react';
//   import { mount, View, Text, Button, namedStyles } from 'fernwick';
//
//   function Counter() {
//     const [count, setCount] = useState(0);
//     return (
//       <View style={styles.page}>
//         <Text>Pressed {count} times</Text>
//         <Button title="Press" onClick={() => setCount(count + 1)} />
//       </View>
//     );
//   }
//   const styles = namedStyles({ page: { padding: 16, gap: 8 } });
//   mount('Fernwick', Counter);
export {
  View, Text, Image, ScrollView, TextInput, MouseArea, Button, Switch, Slider, BusyIndicator, ProgressBar, Dialog, ComboBox,
  MenuBar, Menu, MenuItem, MenuSeparator, Shortcut,
} from './components.js';
export { ListView } from './ListView.js';
export { namedStyles, mergeStyle } from './style.js';
export {
  showMessage, clipboard, open, canOpen, window, document, Notification, useWindowSize, matchMedia, useMediaQuery,
} from './services.js';
export { mount, roots } from './app.js';
// The native modules, as the global `modules` holds them.
export const modules = globalThis.modules;
export { createRoot, rendererStats } from './renderer.js';
