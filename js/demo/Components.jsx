// A tour of the components and desktop services, each in a small card.
import { useEffect, useRef, useState } from 'react';
import {
  View, Text, Image, TextInput, ScrollView, MouseArea, Button, Switch, Slider, BusyIndicator, ProgressBar, Dialog,
  ComboBox, showMessage, clipboard, open, useWindowSize, useMediaQuery, namedStyles,
} from 'fernwick';
import { Card } from './Card.jsx';
import { useTheme } from './theme.js';

// A 16 x 16 PNG: a blue square with a white diagonal.
const picture = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAWUlEQVR42pXSDQoAEAyG4fdGjuTKboSI5Gf7LGKrJ2HkFiEmcZBHqKDOL0NfdMPciYY1UQxb7hrOkm24Vg3D6+iXwbjf1WA/4mlwf2ozKO2wGsSemwa9sTsoxJWooglQvXgAAAAASUVORK5CYII=';

export function Components() {
  const theme = useTheme();
  const { width, height } = useWindowSize();
  const scheme = useMediaQuery('(prefers-color-scheme: dark)') ? 'dark' : 'light';
  const [name, setName] = useState('');
  const [submitted, setSubmitted] = useState('');
  const [secret, setSecret] = useState('');
  const [enabled, setEnabled] = useState(true);
  const [volume, setVolume] = useState(40);
  const [language, setLanguage] = useState('en');
  const [progress, setProgress] = useState(0);
  const [modal, setModal] = useState(false);
  const [presses, setPresses] = useState(0);
  const [note, setNote] = useState('');
  const scrollRef = useRef(null);
  const inputRef = useRef(null);

  useEffect(() => {
    const timer = setInterval(() => setProgress((p) => (p >= 1 ? 0 : Math.round((p + 0.05) * 100) / 100)), 400);
    return () => clearInterval(timer);
  }, []);

  return (
    <View style={styles.grid}>
      <Card style={styles.card} title="Text">
        <Text style={{ color: theme.text }} selectable>
          Plain, <Text style={{ fontWeight: 'bold' }}>bold</Text>, <Text style={{ fontStyle: 'italic' }}>italic</Text>,{' '}
          <Text style={{ color: theme.accent, textDecorationLine: 'underline' }}>coloured</Text> and{' '}
          <Text style={{ textTransform: 'uppercase', letterSpacing: 1 }}>spaced</Text> spans in one paragraph.
        </Text>
        <Text maxLines={2} style={{ color: theme.muted }}>
          This paragraph is clamped to two lines. It goes on and on to show that the lines after the second one are cut
          off with an ellipsis instead of pushing the rest of the card down the window, whatever its width.
        </Text>
      </Card>

      <Card style={styles.card} title="Text input">
        <TextInput testId="name" ref={inputRef} value={name} onChange={(e) => setName(e.value)} placeholder="Your name" maxLength={30}
          onSubmit={(e) => {
            console.log('Demo submitted: ' + e.value);
            setSubmitted(e.value);
          }} />
        <TextInput value={secret} onChange={(e) => setSecret(e.value)} placeholder="Password" type="password" />
        <TextInput value="Read-only text" readOnly />
        <Text testId="greeting" style={{ color: theme.muted }}>
          {name ? 'Hello, ' + name + '!' : 'Type a name'}{submitted ? ' (submitted: ' + submitted + ')' : ''}
        </Text>
        <View style={styles.row}>
          <Button title="Focus" onClick={() => inputRef.current.focus()} />
          <Button title="Clear" onClick={() => { inputRef.current.clear(); setName(''); }} />
        </View>
      </Card>

      <Card style={styles.card} title="MouseArea and Button">
        <MouseArea testId="pressable" onClick={() => {
          console.log('Demo pressed ' + (presses + 1));
          setPresses(presses + 1);
        }}
          style={({ pressed, hovered, focused }) => [styles.pressable, { borderColor: focused ? theme.accent : theme.border },
            hovered && { backgroundColor: theme.selected }, pressed && { opacity: 0.6 }]}>
          {({ pressed }) => <Text style={{ color: theme.text }}>{pressed ? 'Pressed…' : 'Press me'} ({presses})</Text>}
        </MouseArea>
        <View style={styles.row}>
          <Button title="Enabled" onClick={() => setPresses((n) => n + 1)} />
          <Button title="Disabled" disabled onClick={() => setPresses(-1)} />
        </View>
      </Card>

      <Card style={styles.card} title="Switch, slider, drop-down">
        <View style={styles.row}>
          <Switch checked={enabled} onChange={(e) => setEnabled(e.checked)} aria-label="Enabled" />
          <Text style={{ color: theme.text }}>{enabled ? 'On' : 'Off'}</Text>
        </View>
        <View style={styles.row}>
          <Slider style={{ flex: 1 }} value={volume} min={0} max={100} step={1} onChange={(e) => setVolume(e.value)}
            disabled={!enabled} aria-label="Volume" />
          <Text style={{ color: theme.text, width: 36 }}>{volume}</Text>
        </View>
        <ComboBox value={language} onChange={(e) => setLanguage(e.value)} aria-label="Language">
          <ComboBox.Option value="en">English</ComboBox.Option>
          <ComboBox.Option value="de">Deutsch</ComboBox.Option>
          <ComboBox.Option value="fr">Français</ComboBox.Option>
        </ComboBox>
      </Card>

      <Card style={styles.card} title="Progress">
        <ProgressBar value={progress} />
        <ProgressBar indeterminate />
        <View style={styles.row}>
          <BusyIndicator />
          <Text style={{ color: theme.muted }}>{Math.round(progress * 100)} %</Text>
        </View>
      </Card>

      <Card style={styles.card} title="Image">
        <View style={styles.row}>
          <Image src={picture} objectFit="fill" style={styles.image} />
          <Image src={picture} objectFit="contain" style={[styles.image, { width: 96 }]} />
          <Image src="file:///does/not/exist.png" style={styles.image} onError={(e) => setNote('Image error: ' + e.message)} />
        </View>
        {note ? <Text style={{ color: theme.muted, fontSize: 11 }} maxLines={2}>{note}</Text> : null}
      </Card>

      <Card style={styles.card} title="Scroll area">
        <ScrollView ref={scrollRef} style={styles.scroll} horizontal>
          {Array.from({ length: 30 }, (_, i) => (
            <View key={i} style={[styles.chip, { backgroundColor: i % 2 ? theme.selected : theme.sidebar }]}>
              <Text style={{ color: theme.text }}>{i + 1}</Text>
            </View>
          ))}
        </ScrollView>
        <View style={styles.row}>
          <Button title="Start" onClick={() => scrollRef.current.scrollTo({ left: 0, behavior: 'smooth' })} />
          <Button title="End" onClick={() => scrollRef.current.scrollToEnd({ behavior: 'smooth' })} />
        </View>
      </Card>

      <Card style={styles.card} title="Desktop">
        <Text style={{ color: theme.muted }}>Window {Math.round(width)} × {Math.round(height)}, {scheme} appearance</Text>
        <View style={styles.row}>
          <Button title="Message box" onClick={() => showMessage('Fernwick', 'A native message box.', [
            { text: 'Cancel', style: 'cancel' }, { text: 'OK', onClick: () => setNote('Message box: OK') }])} />
          <Button title="Copy" onClick={() => clipboard.writeText('Copied from Fernwick').then(() => setNote('Copied'))} />
          <Button title="Paste" onClick={() => clipboard.readText().then((text) => setNote('Clipboard: ' + text))} />
        </View>
        <View style={styles.row}>
          <Button title="Open a web page" onClick={() => open('https://example.com').catch((e) => setNote(e.message))} />
          <Button title="Dialog" onClick={() => {
            console.log('Demo modal: shown');
            setModal(true);
          }} />
        </View>
      </Card>

      {modal && (
        <Dialog open={modal} title="A modal" onCancel={() => {
          console.log('Demo modal: closed');
          setModal(false);
        }}>
          <View style={{ padding: 20, gap: 12 }}>
            <Text>Dialog content: any components.</Text>
            <Button title="Close" onClick={() => setModal(false)} />
          </View>
        </Dialog>
      )}
    </View>
  );
}

const styles = namedStyles({
  grid: { flexDirection: 'row', flexWrap: 'wrap', gap: 12 },
  card: { width: 340, flexGrow: 1 },
  row: { flexDirection: 'row', alignItems: 'center', gap: 8 },
  pressable: { padding: 12, borderWidth: 2, borderRadius: 6, alignItems: 'center' },
  image: { width: 48, height: 48, borderRadius: 4 },
  scroll: { height: 60 },
  chip: { width: 44, height: 40, marginRight: 4, alignItems: 'center', justifyContent: 'center', borderRadius: 4 },
});
