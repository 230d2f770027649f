// The automatic JSX runtime on the older hooks renderer (see fernwick.mjs beside this file).
export const Fragment = (props) => props.children;
export function jsx(type, props, key) {
  const { children, ...rest } = props || {};
  if (key !== undefined) rest.key = key;
  const list = children === undefined ? [] : Array.isArray(children) ? children : [children];
  return globalThis.Fernwick.h(type, rest, ...list);
}
export const jsxs = jsx;
export const jsxDEV = jsx;
