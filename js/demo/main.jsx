// The demo bundle's root component: a sidebar of pages (an overview of the native modules the
// script sees, the components, a long list, one page per module panel and the network) and the
// chosen page.
import { useEffect, useState } from 'react';
import {
  mount, View, Text, ScrollView, MouseArea, MenuBar, Menu, MenuItem, MenuSeparator, useWindowSize, namedStyles,
} from 'fernwick';
import panels from './panels/index.js';
import { ModulePanel } from './ModulePanel.jsx';
import { Components } from './Components.jsx';
import { LongList } from './LongList.jsx';
import { NetworkPanel } from './panels/NetworkPanel.jsx';
import { MenusPanel } from './panels/MenusPanel.jsx';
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
  { title: 'Menus and keys', render: () => <MenusPanel /> },
];

// The window's menu bar: the pages, the editing items on the focused field, the sidebar and the
// app's About box.
function DemoMenuBar({ current, setCurrent, compact, setCompact }) {
  return (
    <MenuBar>
      <Menu title="&Go">
        <MenuItem text="&Next page" shortcut="Ctrl+PgDown" disabled={current === pages.length - 1}
          onClick={() => setCurrent(current + 1)} />
        <MenuItem text="&Previous page" shortcut="Ctrl+PgUp" disabled={current === 0}
          onClick={() => setCurrent(current - 1)} />
        <Menu title="&All pages">
          {pages.map((entry, index) => (
            <MenuItem key={entry.title} text={entry.title} checked={index === current} onClick={() => setCurrent(index)} />
          ))}
        </Menu>
        <MenuSeparator />
        <MenuItem role="quit" />
      </Menu>
      <Menu title="&Edit">
        <MenuItem role="undo" />
        <MenuItem role="redo" />
        <MenuSeparator />
        <MenuItem role="cut" />
        <MenuItem role="copy" />
        <MenuItem role="paste" />
        <MenuItem role="selectAll" />
      </Menu>
      <Menu title="&View">
        <MenuItem text="&Compact sidebar" checked={compact} onClick={(event) => setCompact(event.checked)} />
      </Menu>
      <Menu title="&Help">
        <MenuItem role="about" />
      </Menu>
    </MenuBar>
  );
}

function App() {
  const theme = useTheme();
  const { width } = useWindowSize();
  const [current, setCurrent] = useState(0);
  const [compact, setCompact] = useState(false);
  const page = pages[current];
  const narrow = width < 700;
  useEffect(() => {
    console.log('Demo page: ' + page.title);
  }, [page]);
  return (
    <View style={[styles.window, { backgroundColor: theme.background }, narrow && { flexDirection: 'column' }]}>
      <DemoMenuBar current={current} setCurrent={setCurrent} compact={compact} setCompact={setCompact} />
      <View style={[styles.sidebar, { backgroundColor: theme.sidebar }, compact && styles.sidebarCompact,
        narrow && styles.sidebarNarrow]}>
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
  sidebarCompact: { width: 180 },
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
