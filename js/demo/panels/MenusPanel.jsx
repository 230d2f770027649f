// Menus, shortcuts and keys: application-wide shortcuts that work whatever has the focus, a
// context menu with checkable items, and the keys a focusable box and a text input report. The
// window's menu bar is the demo's own (main.jsx).
import { useState } from 'react';
import { View, Text, TextInput, Menu, MenuItem, MenuSeparator, Shortcut, namedStyles } from 'fernwick';
import { Card } from '../Card.jsx';
import { useTheme } from '../theme.js';

const colours = [['Blue', '#2f5fd0'], ['Green', '#2e8b57'], ['Orange', '#d2691e']];

// A key event as a line: the modifiers held, the key and the physical key.
function describeKey(event) {
  const held = [event.ctrlKey && 'Ctrl', event.shiftKey && 'Shift', event.altKey && 'Alt', event.metaKey && 'Meta']
    .filter(Boolean);
  return `${event.type} ${held.length ? held.join('+') + ' ' : ''}key "${event.key}" code ${event.code}` +
    (event.repeat ? ' (repeat)' : '');
}

function ShortcutsCard() {
  const theme = useTheme();
  const [notes, setNotes] = useState(0);
  const [saved, setSaved] = useState(null);
  return (
    <Card title="Shortcuts">
      <Shortcut sequence="Ctrl+N" onActivated={() => setNotes((count) => count + 1)} />
      <Shortcut sequence="Ctrl+Shift+S" onActivated={() => setSaved(new Date().toLocaleTimeString())} />
      <Text style={{ color: theme.muted }}>Ctrl+N and Ctrl+Shift+S work wherever the focus is, a text field too.</Text>
      <Text testId="notesCount" style={{ color: theme.result }}>
        {notes === 1 ? '1 new note' : `${notes} new notes`}
      </Text>
      <Text testId="savedAt" style={{ color: theme.result }}>{saved ? `Saved at ${saved}` : 'Not saved yet'}</Text>
    </Card>
  );
}

function ContextMenuCard() {
  const theme = useTheme();
  const [colour, setColour] = useState(colours[0]);
  const [rounded, setRounded] = useState(true);
  const [picked, setPicked] = useState(null);
  return (
    <Card title="Context menu">
      <View testId="colourBox" style={[styles.box, { backgroundColor: colour[1], borderRadius: rounded ? 16 : 0 }]}>
        <Menu>
          {colours.map((entry) => (
            <MenuItem key={entry[0]} text={entry[0]} checked={entry === colour} onClick={() => setColour(entry)} />
          ))}
          <MenuSeparator />
          <MenuItem text="Rounded corners" checked={rounded} onClick={(event) => setRounded(event.checked)} />
          <Menu title="More">
            <MenuItem text="Say hello" onClick={() => setPicked('Hello from the submenu')} />
            <MenuItem text="Nothing here" disabled />
          </Menu>
        </Menu>
        <Text style={styles.boxText}>Right-click here (or press the Menu key)</Text>
      </View>
      <Text style={{ color: theme.result }}>{picked || `${colour[0]}, ${rounded ? 'rounded' : 'square'}`}</Text>
    </Card>
  );
}

function KeysCard() {
  const theme = useTheme();
  const [boxKey, setBoxKey] = useState('Click the box, then press keys');
  const [inputKey, setInputKey] = useState('Type in the field');
  const [focused, setFocused] = useState(false);
  return (
    <Card title="Key events">
      <View testId="keyBox" tabIndex={0} onKeyDown={(e) => setBoxKey(describeKey(e))}
        onKeyUp={(e) => setBoxKey(describeKey(e))} onFocus={() => setFocused(true)} onBlur={() => setFocused(false)}
        style={[styles.keyBox, { borderColor: focused ? theme.accent : theme.border }]}>
        <Text testId="boxKey" style={{ color: theme.result }}>{boxKey}</Text>
      </View>
      <TextInput testId="keyInput" aria-label="Key field" placeholder="Type here" style={styles.input}
        onKeyDown={(e) => setInputKey(describeKey(e))} />
      <Text testId="inputKey" style={{ color: theme.result }}>{inputKey}</Text>
    </Card>
  );
}

export function MenusPanel() {
  return (
    <View style={styles.column}>
      <ShortcutsCard />
      <ContextMenuCard />
      <KeysCard />
    </View>
  );
}

const styles = namedStyles({
  column: { gap: 12 },
  box: { height: 90, alignItems: 'center', justifyContent: 'center' },
  boxText: { color: '#ffffff', fontWeight: 'bold' },
  keyBox: { padding: 12, borderWidth: 1, borderRadius: 6 },
  input: { height: 32 },
});
