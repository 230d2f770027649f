// A virtualised list of 100,000 rows: only the visible ones exist as views.
import { useMemo, useRef, useState } from 'react';
import { View, Text, ListView, Button, MouseArea, namedStyles } from 'fernwick';
import { useTheme } from './theme.js';

const count = 100000;

export function LongList() {
  const theme = useTheme();
  const data = useMemo(() => Array.from({ length: count }, (_, i) => ({ key: String(i), n: i + 1 })), []);
  const [chosen, setChosen] = useState(null);
  const listRef = useRef(null);
  return (
    <View style={styles.page}>
      <View style={styles.row}>
        <Button title="Top" onClick={() => listRef.current.scrollToItem(0)} />
        <Button title="Row 50,000" onClick={() => listRef.current.scrollToItem(49999)} />
        <Button title="End" onClick={() => listRef.current.scrollToEnd()} />
        <Text style={{ color: theme.muted }}>{chosen ? 'Chose row ' + chosen : count.toLocaleString('en') + ' rows'}</Text>
      </View>
      <ListView
        ref={listRef}
        testId="longList"
        style={[styles.list, { borderColor: theme.border, backgroundColor: theme.card }]}
        data={data}
        itemHeight={32}
        onScroll={(e) => console.log('Demo list scrolled to ' + Math.round(e.scrollTop))}
        delegate={({ item }) => (
          <MouseArea onClick={() => {
            console.log('Demo chose row ' + item.n);
            setChosen(item.n);
          }}
            style={({ hovered }) => [styles.item, { borderColor: theme.border }, hovered && { backgroundColor: theme.selected }]}>
            <Text style={[styles.number, { color: theme.muted }]}>{item.n}</Text>
            <Text style={{ color: theme.text }}>Row number {item.n} of {count}</Text>
          </MouseArea>
        )}
      />
    </View>
  );
}

const styles = namedStyles({
  page: { flex: 1, minHeight: 0, gap: 8 },
  row: { flexDirection: 'row', alignItems: 'center', gap: 8 },
  list: { flex: 1, minHeight: 0, borderWidth: 1, borderRadius: 6 },
  item: { height: 32, flexDirection: 'row', alignItems: 'center', gap: 12, paddingHorizontal: 12, borderBottomWidth: 1 },
  number: { width: 60, textAlign: 'right' },
});
