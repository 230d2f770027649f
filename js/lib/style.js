// Styles: plain objects of camelCase keys (flexbox, spacing, colours, fonts), or lists of them.
//
//   const styles = namedStyles({
//     card: { padding: 12, borderRadius: 6, backgroundColor: '#fff' },
//     selected: { borderColor: 'royalblue', borderWidth: 2 },
//   });
//   <View style={[styles.card, isSelected && styles.selected]} />
//
// A list is merged left to right; `false`, `null` and `undefined` entries are skipped, so
// conditions can stand in it.

// One style object from a style or a nested list of them; undefined when there is none.
export function flattenStyle(style) {
  if (!style) return undefined;
  if (!Array.isArray(style)) {
    if (typeof style !== 'object') return undefined;
    let clean = style;
    for (const key in style) {
      if (style[key] === undefined) {
        clean = {};
        for (const k in style) if (style[k] !== undefined) clean[k] = style[k];
        break;
      }
    }
    return clean;
  }
  let merged;
  for (const entry of style) {
    const flat = flattenStyle(entry);
    if (flat) merged = Object.assign(merged || {}, flat);
  }
  return merged;
}

// Returns the styles as given: they are plain objects, named once outside the components so that
// a render makes none. The name lets the type checker check each style's keys and values (a
// plain object's "row" would be any string to it).
export function namedStyles(styles) {
  return styles;
}

// One style object from a style or a nested list of them, empty when there is none: what a
// component that reads its caller's style works from.
export function mergeStyle(style) {
  return flattenStyle(style) || {};
}
