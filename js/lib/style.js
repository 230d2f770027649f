// Styles: plain objects of camelCase keys (flexbox, spacing, colours, fonts), or lists of them.
//
//   const styles = StyleSheet.create({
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

const absoluteFill = Object.freeze({ position: 'absolute', top: 0, right: 0, bottom: 0, left: 0 });

export const StyleSheet = {
  // Returns the styles as given: they are plain objects; naming them once keeps them out of render.
  create: (styles) => styles,
  flatten: (style) => flattenStyle(style) || {},
  compose: (a, b) => (a && b ? [a, b] : a || b),
  hairlineWidth: 1,
  absoluteFill,
  absoluteFillObject: absoluteFill,
};
