// The `fernwick` import on the older hooks renderer (js/lib/fernwick.js), until the React
// library replaces it: the same component names, so an app's source needs no change.
import '../../lib/fernwick.js';

const F = globalThis.Fernwick;
export const { View, Text, Button, TextInput, ScrollView, Image, useState, useEffect, useRef } = F;
export const AppRegistry = globalThis.AppRegistry;
