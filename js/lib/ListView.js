// A virtualised list: only the rows in and near the visible part of the scroll area exist as
// views, so a list of 100,000 items costs what a screenful costs.
//
//   <ListView
//     data={contacts}                                   // any array
//     itemKey={(item) => item.id}                       // default: item.key, else the index
//     delegate={({ item, index }) => <Text>{item.name}</Text>}
//     itemHeight={32}                                   // rows of one known height: fastest
//     style={{ flex: 1 }}
//   />
//
// Without itemHeight rows are measured as they appear (estimatedItemHeight stands in for rows
// not seen yet). Also: horizontal, empty (an element or component shown when there are no items),
// onNearEnd (once per data length when the end comes within nearEndThreshold screens), onScroll,
// contentStyle.
// ref: scrollToItem(index, { behavior }) (the row at the start of the list), scrollTo({ top or
// left, behavior }) and scrollToEnd({ behavior }), as a ScrollView's; behavior "smooth" animates.
import React from 'react';
import { window as desktopWindow } from './services.js';

const h = React.createElement;

// Sizes of the items along the scroll axis, with offsets and lookups in O(log n): a binary
// indexed tree over the differences from the estimated size, so untouched items cost nothing.
export class ItemSizes {
  constructor(count, estimate) {
    this.count = count;
    this.estimate = estimate;
    this.tree = new Float64Array(count + 1);
    this.known = new Map(); // index -> measured size
  }
  size(index) {
    const known = this.known.get(index);
    return known === undefined ? this.estimate : known;
  }
  set(index, size) {
    if (index < 0 || index >= this.count) return false;
    const delta = size - this.size(index);
    if (Math.abs(delta) < 0.5) return false;
    this.known.set(index, size);
    for (let i = index + 1; i <= this.count; i += i & -i) this.tree[i] += delta;
    return true;
  }
  // Where item `index` starts (the sum of the sizes before it).
  offset(index) {
    let sum = index * this.estimate;
    for (let i = Math.min(index, this.count); i > 0; i -= i & -i) sum += this.tree[i];
    return sum;
  }
  total() {
    return this.offset(this.count);
  }
  // The item that covers `position` (clamped to the list).
  indexAt(position) {
    if (this.count === 0 || position <= 0) return 0;
    // Descend the tree for the largest prefix whose offset stays at or below `position`.
    let index = 0;
    let sum = 0;
    let step = 1;
    while (step * 2 <= this.count) step *= 2;
    for (; step > 0; step >>= 1) {
      const next = index + step;
      if (next <= this.count) {
        const nextSum = sum + this.tree[next] + step * this.estimate;
        if (nextSum <= position) {
          index = next;
          sum = nextSum;
        }
      }
    }
    return Math.min(index, this.count - 1);
  }
}

function defaultKey(item, index) {
  if (item && typeof item === 'object' && item.key !== undefined) return String(item.key);
  return String(index);
}

// One row; it renders again only when its item, index or renderer changes.
const Row = React.memo(function Row({ item, index, delegate, fixedStyle, onMeasure }) {
  return h('View', {
    role: 'listitem',
    style: fixedStyle,
    onLayout: onMeasure ? (event) => onMeasure(index, event) : undefined,
  }, delegate({ item, index }));
});

export function ListView(props) {
  const {
    data,
    delegate,
    itemKey = defaultKey,
    itemHeight,
    estimatedItemHeight = 40,
    horizontal = false,
    empty,
    onNearEnd,
    nearEndThreshold = 0.5,
    onScroll,
    onKeyDown,
    onKeyUp,
    style,
    contentStyle,
    testId,
    'aria-label': ariaLabel,
    ref,
  } = props;
  const items = data || [];
  const count = items.length;
  const fixed = typeof itemHeight === 'number' && itemHeight > 0;
  const estimate = fixed ? itemHeight : estimatedItemHeight;

  const sizesRef = React.useRef(null);
  if (!sizesRef.current || sizesRef.current.count !== count || sizesRef.current.estimate !== estimate) {
    const previous = sizesRef.current;
    const sizes = new ItemSizes(count, estimate);
    if (previous && !fixed) previous.known.forEach((size, index) => sizes.set(index, size));
    sizesRef.current = sizes;
  }
  const sizes = sizesRef.current;

  const scrollRef = React.useRef(null);
  const viewport = React.useRef({ offset: 0, length: 0 });
  const [range, setRange] = React.useState({ first: 0, last: -1 });
  const [, setMeasured] = React.useState(0);
  const endReachedFor = React.useRef(-1);

  // The rows to render for the viewport: one screen above and below it.
  const wanted = React.useCallback((offset, length) => {
    const screen = length > 0 ? length : 800;
    return {
      first: sizes.indexAt(Math.max(0, offset - screen)),
      last: Math.min(count - 1, sizes.indexAt(offset + 2 * screen)),
    };
  }, [sizes, count]);

  const update = React.useCallback((offset, viewportLength) => {
    // A scroll area is never taller than the window; a larger report means it is not bounded by
    // its parents (give them flex and minHeight: 0), and rendering every row would be the result.
    const length = Math.min(viewportLength, horizontal ? desktopWindow.innerWidth : desktopWindow.innerHeight);
    viewport.current = { offset, length };
    const screen = length > 0 ? length : 800;
    // Keep the rows while the visible part stays half a screen inside them.
    const needFirst = sizes.indexAt(Math.max(0, offset - screen / 2));
    const needLast = Math.min(count - 1, sizes.indexAt(offset + length + screen / 2));
    setRange((current) => {
      if (current.last >= 0 && needFirst >= current.first && needLast <= current.last && current.last < count) return current;
      return wanted(offset, length);
    });
    if (onNearEnd && count > 0 && endReachedFor.current !== count &&
        sizes.total() - (offset + length) <= nearEndThreshold * screen) {
      endReachedFor.current = count;
      onNearEnd({ distanceFromEnd: sizes.total() - (offset + length) });
    }
  }, [sizes, count, wanted, onNearEnd, nearEndThreshold, horizontal]);

  // Data or sizes changed: recompute the range for the current viewport.
  React.useLayoutEffect(() => {
    update(viewport.current.offset, viewport.current.length);
  }, [update]);

  const handleScroll = (event) => {
    update(horizontal ? event.scrollLeft : event.scrollTop, horizontal ? event.clientWidth : event.clientHeight);
    if (onScroll) onScroll(event);
  };
  const handleLayout = (event) => {
    update(viewport.current.offset, horizontal ? event.width : event.height);
  };

  const pendingMeasure = React.useRef(false);
  const onMeasure = React.useCallback((index, layout) => {
    if (sizes.set(index, horizontal ? layout.width : layout.height) && !pendingMeasure.current) {
      pendingMeasure.current = true;
      queueMicrotask(() => {
        pendingMeasure.current = false;
        setMeasured((n) => n + 1);
      });
    }
  }, [sizes, horizontal]);

  React.useImperativeHandle(ref, () => ({
    scrollTo({ left = 0, top = 0, behavior } = {}) {
      if (scrollRef.current) scrollRef.current.scrollTo(horizontal ? { left, behavior } : { top, behavior });
    },
    scrollToItem(index = 0, { behavior } = {}) {
      const offset = sizes.offset(Math.max(0, Math.min(count - 1, Number(index) || 0)));
      this.scrollTo(horizontal ? { left: offset, behavior } : { top: offset, behavior });
    },
    scrollToEnd({ behavior } = {}) {
      if (scrollRef.current) scrollRef.current.scrollToEnd({ behavior });
    },
  }), [sizes, count, horizontal]);

  const first = Math.min(range.first, Math.max(0, count - 1));
  const last = Math.min(range.last, count - 1);
  const axis = horizontal ? 'width' : 'height';
  const fixedStyle = React.useMemo(() => (fixed ? { [axis]: estimate, flexShrink: 0, overflow: 'hidden' } : undefined),
    [fixed, axis, estimate]);
  const rows = [];
  for (let index = first; index <= last; index++) {
    const item = items[index];
    rows.push(h(Row, {
      key: itemKey(item, index),
      item,
      index,
      delegate,
      fixedStyle,
      onMeasure: fixed ? undefined : onMeasure,
    }));
  }
  const before = count > 0 && last >= first ? sizes.offset(first) : 0;
  const after = count > 0 && last >= first ? sizes.total() - sizes.offset(last + 1) : 0;

  return h('ScrollView', {
    ref: scrollRef,
    style,
    contentStyle,
    horizontal,
    testId,
    'aria-label': ariaLabel,
    role: 'list',
    onScroll: handleScroll,
    onLayout: handleLayout,
    onKeyDown,
    onKeyUp,
  },
  count === 0 && empty
    ? (React.isValidElement(empty) ? empty : h(empty))
    : null,
  h('View', { key: 'before', style: { [axis]: before, flexShrink: 0 } }),
  ...rows,
  h('View', { key: 'after', style: { [axis]: after, flexShrink: 0 } }));
}
