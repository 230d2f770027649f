// Every native module and component as the README's examples use them: this file must
// type-check against js/types.
import { useState } from 'react';
import {
  AppRegistry, Button, Image, ScrollView, Text, TextInput, View,
  type NativeModuleError, type SqlResult,
} from 'fernwick';

async function modules() {
  const width: number = await NativeModules.RNWindow.width();
  const height: number = await NativeModules.RNWindow.height();
  NativeModules.RNWindow.Resize(width, height);
  const id: string | undefined = await NativeModules.RNDevice.DeviceID();
  NativeModules.RNPrint.Print('JVBERi0=');
  const status: 0 | 1 = await NativeModules.RNBiometrics.DeviceStatus();
  const device = await NativeModules.RNBiometrics.Enroll('ada@example.com');
  const key: string = device.PersonDevicePublicKey;
  const answer = await NativeModules.RNBiometrics.SignChallenge('ada@example.com', 'nonce');
  if ('success' in answer) console.log(answer.error);
  else console.log(answer.ChallengeResponse);
  const file = await NativeModules.RNUpload.Upload({ maxWidth: 1024 });
  let text = '';
  for (let piece; (piece = await NativeModules.RNUpload.Chunk()); ) text += piece;
  const path: string = await NativeModules.RNExport.Export('copy-' + file.fileName, text);
  try {
    await NativeModules.RNUpload.Upload(null);
  } catch (error) {
    const failure = error as NativeModuleError;
    console.log(failure.code, failure.domain, failure.nativeStackIOS.join('\n'));
  }
  const kv = NativeModules.KeyValueStore;
  kv.setItems([['theme', 'dark']], (errors) => errors && console.warn(errors));
  kv.getItems(['theme'], (errors, pairs) => console.log(errors, pairs?.[0]?.[1]));
  kv.mergeItems([['settings', '{"font":{"size":14}}']], () => {});
  kv.removeItems(['token'], () => {});
  kv.listKeys((error, keys) => console.log(error?.message, keys));
  kv.clear((error) => console.log(error));
  const db = NativeModules.RNDatabase;
  db.open({ name: 'app.db' }, (message) => console.log(message), (message) => console.warn(message));
  db.executeBatch({ dbargs: { dbname: 'app.db' }, executes: [{ qid: 1, sql: 'SELECT 1', params: [] }] }, (results) => {
    for (const entry of results) if (entry.type === 'success') console.log(entry.result.rowsAffected);
  });
  db.executeStatement({ dbargs: { dbname: 'app.db' }, ex: { sql: 'SELECT ?', params: ['x'] } }, (result) => {
    if (typeof result === 'object' && 'rows' in result) console.log((result as SqlResult).rows);
  });
  db.echo({ value: 42 }, (value: number) => console.log(value));
  return [id, status, key, path];
}

function Screen() {
  const [value, setValue] = useState('');
  return (
    <ScrollView style={{ flex: 1 }}>
      <View style={[{ padding: 8, flexDirection: 'row' }, false, { gap: 4 }]} testID="row">
        <Text style={{ fontSize: 14, fontWeight: 'bold', color: '#333' }}>Hello {value}</Text>
        <TextInput value={value} placeholder="name" onChangeText={setValue} onSubmitEditing={(e) => console.log(e.nativeEvent.text)} />
        <Button title="Go" onPress={() => modules()} disabled={value === ''} />
        <Image source="data:image/png;base64,iVBORw0KGgo=" style={{ width: 16, height: 16 }} />
      </View>
    </ScrollView>
  );
}

setTimeout(() => queueMicrotask(() => reportError(new Error('x'))), 1);
AppRegistry.registerComponent('Fernwick', () => Screen);
