// The script side of the views benchmark (ViewsBench.cpp drives it). The harness calls the
// globals below through Runtime::evaluate and learns through __fernwickNative.report when a
// commit has been sent:
//   benchShow('rows' | 'list' | 'idle', round)  mounts 1,000 rows, a ListView of 100,000 items, or
//                                        nothing; reports { shown } from the commit's layout effect.
//                                        Row titles carry the round, so that no text measured in
//                                        an earlier round is met again (the floor does the same)
//   benchBump(index)                     one row's setState; reports { bumped } from its commit
import { useLayoutEffect, useState } from 'react';
import { mount, ListView, MouseArea, ScrollView, Text, View, namedStyles } from 'fernwick';

const report = (value) => globalThis.__fernwickNative.report(value);
const rowSetters = new Map();
let show = null;
let round = 0;

function Row({ index }) {
  const [count, setCount] = useState(0);
  rowSetters.set(index, setCount);
  useLayoutEffect(() => {
    if (count > 0) report({ bumped: index, count });
  }, [count]);
  return (
    <View style={styles.row} testId={'row-' + index}>
      <Text style={styles.title}>Row {index + '.' + round}</Text>
      <Text style={styles.detail}>Pressed {count} times</Text>
      <MouseArea style={styles.button} onClick={() => setCount((n) => n + 1)}>
        <Text>Press</Text>
      </MouseArea>
    </View>
  );
}

const rowIndices = Array.from({ length: 1000 }, (_, i) => i);
const items = Array.from({ length: 100000 }, (_, i) => ({ key: String(i), label: 'Item ' + i }));
const delegate = ({ item, index }) => (
  <View style={styles.item} testId={'item-' + index}>
    <Text style={styles.title}>{item.label}</Text>
    <Text style={styles.detail}>{'Detail of ' + item.label}</Text>
  </View>
);

function Bench() {
  const [mode, setMode] = useState('idle');
  show = setMode;
  useLayoutEffect(() => {
    report({ shown: mode });
  }, [mode]);
  if (mode === 'rows') {
    return (
      <ScrollView style={styles.fill} testId="rows">
        {rowIndices.map((index) => <Row key={index} index={index} />)}
      </ScrollView>
    );
  }
  if (mode === 'list') return <ListView data={items} itemHeight={40} delegate={delegate} style={styles.fill} testId="list" />;
  return <View style={[styles.fill, styles.idle]} />;
}

const styles = namedStyles({
  fill: { flex: 1, minHeight: 0 },
  idle: { backgroundColor: '#f4f4f4' },
  row: { flexDirection: 'row', alignItems: 'center', gap: 8, paddingHorizontal: 8, height: 32 },
  item: { flexDirection: 'row', alignItems: 'center', gap: 8, paddingHorizontal: 8, height: 40 },
  title: { width: 120 },
  detail: { flex: 1, color: '#555555' },
  button: { paddingHorizontal: 10, paddingVertical: 4, backgroundColor: '#dddddd', borderRadius: 4 },
});

globalThis.benchShow = (mode, newRound = 0) => {
  round = newRound;
  show(mode);
};
globalThis.benchBump = (index) => rowSetters.get(index)((n) => n + 1);
mount('Fernwick', Bench);
