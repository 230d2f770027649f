// The demo bundle's root component: a sidebar of pages (an overview of the native modules the
// script sees, the components, a long list, one page per module panel and the network) and the
// chosen page.
import { useEffect, useState } from 'react';
import { mount, View, Text, ScrollView, MouseArea, useWindowSize, namedStyles } from 'fernwick';
import panels from './panels/index.js';
import { ModulePanel } from './ModulePanel.jsx';
import { Components } from './Components.jsx';
import { LongList } from './LongList.jsx';
import { NetworkPanel } from './panels/NetworkPanel.jsx';
import { useTheme } from './theme.js';

function Overview() {
  const theme = useTheme();
  const names = Object.keys(modules).sort();
  return (
    <View testId="moduleList" style={{ gap: 6 }}>
      <Text style={{ color: theme.muted }}>
        The script host demo: every native module the script sees, and a page to try each one.
      </Text>
      {names.length === 0 && <Text>No native modules are registered.</Text>}
      {names.map((name) => (
        <Text key={name} testId={'module-' + name} style={{ color: theme.text }}>
          <Text style={{ fontWeight: 'bold' }}>{name}</Text>: {Object.keys(modules[name]).sort().join(', ')}
        </Text>
      ))}
    </View>
  );
}

const pages = [
  { title: 'Native modules', render: () => <Overview /> },
  { title: 'Components', render: () => <Components /> },
  { title: 'Long list', render: () => <LongList />, fill: true },
  ...panels.map((panel) => ({ title: panel.title, render: () => <ModulePanel panel={panel} /> })),
  { title: 'Network', render: () => <NetworkPanel /> },
];

function App() {
  const theme = useTheme();
  const { width } = useWindowSize();
  const [current, setCurrent] = useState(0);
  const page = pages[current];
  const narrow = width < 700;
  useEffect(() => {
    console.log('Demo page: ' + page.title);
  }, [page]);
  return (
    <View style={[styles.window, { backgroundColor: theme.background }, narrow && { flexDirection: 'column' }]}>
      <View style={[styles.sidebar, { backgroundColor: theme.sidebar }, narrow && styles.sidebarNarrow]}>
        <Text testId="appName" style={[styles.appName, { color: theme.text }]}>Fernwick</Text>
        {pages.map((entry, index) => (
          <MouseArea
            key={entry.title}
            testId={'nav-' + index}
            aria-label={entry.title}
            onClick={() => setCurrent(index)}
            style={({ hovered, focused }) => [styles.navItem,
              index === current && { backgroundColor: theme.selected },
              hovered && index !== current && { backgroundColor: theme.card },
              focused && { borderColor: theme.accent }]}>
            <Text style={[styles.navText, { color: index === current ? theme.accent : theme.text }]}>{entry.title}</Text>
          </MouseArea>
        ))}
      </View>
      <View style={styles.main}>
        <Text testId="pageTitle" style={[styles.pageTitle, { color: theme.text }]}>{page.title}</Text>
        {page.fill ? (
          <View key={page.title} style={styles.fill}>{page.render()}</View>
        ) : (
          <ScrollView key={page.title} style={styles.fill} contentStyle={styles.pageContent}>
            {page.render()}
          </ScrollView>
        )}
      </View>
    </View>
  );
}

const styles = namedStyles({
  window: { flex: 1, minHeight: 0, flexDirection: 'row' },
  sidebar: { width: 250, padding: 12, gap: 2 },
  sidebarNarrow: { width: 'auto', flexDirection: 'row', flexWrap: 'wrap' },
  appName: { fontSize: 22, fontWeight: 'bold', marginBottom: 12, marginLeft: 8 },
  navItem: { paddingVertical: 8, paddingHorizontal: 10, borderRadius: 6, borderWidth: 1, borderColor: 'transparent' },
  navText: { fontSize: 14 },
  main: { flex: 1, minWidth: 0, padding: 16, gap: 12 },
  pageTitle: { fontSize: 20, fontWeight: 'bold' },
  // minHeight 0: a flex item may shrink below its content, so the scroll area inside gets the
  // window's height instead of its content's.
  fill: { flex: 1, minHeight: 0 },
  pageContent: { paddingBottom: 16, paddingRight: 8 },
});

mount('Fernwick', App);
