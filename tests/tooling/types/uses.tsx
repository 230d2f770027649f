// Every native module and component as the README's examples use them: this file must
// type-check against js/types.
import { useState } from 'react';
import {
  mount, Button, Image, ScrollView, Text, TextInput, View,
  type NativeModuleError, type SqlResult,
} from 'fernwick';
// Imported files: an image's URL, a font's family, a text file's content (no file needed).
import logo from './logo.png';
import photo from './photo.jpeg';
import icon from './icon.svg';
import inter from './Inter.ttf';
import serif from './Serif.otf';
import notes from './notes.md';

async function callModules() {
  const width: number = await modules.RNWindow.width();
  const height: number = await modules.RNWindow.height();
  modules.RNWindow.Resize(width, height);
  const id: string | undefined = await modules.RNDevice.DeviceID();
  modules.RNPrint.Print('JVBERi0=');
  const status: 0 | 1 = await modules.RNBiometrics.DeviceStatus();
  const device = await modules.RNBiometrics.Enroll('ada@example.com');
  const key: string = device.PersonDevicePublicKey;
  const answer = await modules.RNBiometrics.SignChallenge('ada@example.com', 'nonce');
  if ('success' in answer) console.log(answer.error);
  else console.log(answer.ChallengeResponse);
  const file = await modules.RNUpload.Upload({ maxWidth: 1024 });
  let text = '';
  for (let piece; (piece = await modules.RNUpload.Chunk()); ) text += piece;
  const path: string = await modules.RNExport.Export('copy-' + file.fileName, text);
  try {
    await modules.RNUpload.Upload(null);
  } catch (error) {
    const failure = error as NativeModuleError;
    console.log(failure.code, failure.domain, failure.nativeStackIOS.join('\n'));
  }
  const kv = modules.KeyValueStore;
  kv.setItems([['theme', 'dark']], (errors) => errors && console.warn(errors));
  kv.getItems(['theme'], (errors, pairs) => console.log(errors, pairs?.[0]?.[1]));
  kv.mergeItems([['settings', '{"font":{"size":14}}']], () => {});
  kv.removeItems(['token'], () => {});
  kv.listKeys((error, keys) => console.log(error?.message, keys));
  kv.clear((error) => console.log(error));
  const db = modules.RNDatabase;
  db.open({ name: 'app.db' }, (message) => console.log(message), (message) => console.warn(message));
  db.executeBatch({ dbargs: { dbname: 'app.db' }, executes: [{ qid: 1, sql: 'SELECT 1', params: [] }] }, (results) => {
    for (const entry of results) if (entry.type === 'success') console.log(entry.result.rowsAffected);
  }, (failure) => console.warn(failure.code, failure.message));
  db.executeStatement({ dbargs: { dbname: 'app.db' }, ex: { sql: 'SELECT ?', params: ['x'] } }, (result) => {
    if (typeof result === 'object' && 'rows' in result) console.log((result as SqlResult).rows);
  }, () => {});
  db.echo({ value: 42 }, (value: number) => console.log(value), () => {});
  const shell = modules.RNShell;
  const pressed: Promise<number> = shell.alert('Delete?', 'It cannot be undone.', ['Keep', { text: 'Delete', style: 'destructive' }]);
  const scheme: Promise<'light' | 'dark'> = shell.getAppearance();
  shell.getWindowSize().then(({ width, height }) => console.log(width * height, pressed, scheme));
  shell.setWindowTitle('Notes').then(() => shell.setWindowSizeLimits({ minWidth: 480, minHeight: 320 }));
  return [id, status, key, path];
}

function Screen() {
  const [value, setValue] = useState('');
  return (
    <ScrollView style={{ flex: 1 }}>
      <View style={[{ padding: 8, flexDirection: 'row' }, false, { gap: 4 }]} testId="row">
        <Text style={{ fontSize: 14, fontWeight: 'bold', color: '#333' }}>Hello {value}</Text>
        <TextInput value={value} placeholder="name" onChange={(e) => setValue(e.value)} onSubmit={(e) => console.log(e.value)} />
        <Button title="Go" onClick={() => callModules()} disabled={value === ''} />
        <Image src="data:image/png;base64,iVBORw0KGgo=" style={{ width: 16, height: 16 }} />
        <Image src={logo} /><Image src={photo} /><Image src={icon} />
        <Text style={{ fontFamily: inter }}>{notes}</Text>
        <TextInput style={{ fontFamily: serif }} />
      </View>
    </ScrollView>
  );
}

setTimeout(() => queueMicrotask(() => reportError(new Error('x'))), 1);
mount('Fernwick', Screen);
