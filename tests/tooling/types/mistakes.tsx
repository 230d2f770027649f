// Each line below is a mistake the declarations must catch; the test expects one error for each
// line that carries an "@expect-error" mark.
import { Button, Text } from 'fernwick';
import logo from './logo.png';
import inter from './Inter.ttf';

modules.RNWindow.Resize('800', 600); // @expect-error
modules.RNDevice.DeviceId(); // @expect-error
modules.KeyValueStore.getItems('theme', () => {}); // @expect-error
modules.RNExport.Export('name'); // @expect-error
modules.NoSuchModule; // @expect-error
modules.RNDatabase.executeStatement({ dbargs: { dbname: 'a.db' }, ex: { sql: 'SELECT 1' } }, () => {}); // @expect-error
modules.RNDatabase.echo({ value: 1 }, () => {}); // @expect-error
modules.RNShell.alert('Title', 'Text', [{ text: 'Go', style: 'primary' }]); // @expect-error
export const a = <Button onClick={() => {}} />; // @expect-error
export const b = <Text style={{ fontSize: 'big' }}>x</Text>; // @expect-error
export const c: Promise<number> = modules.RNDevice.DeviceID(); // @expect-error
export const d: number = logo; // @expect-error
export const e = <Text style={{ fontFamily: inter.family }}>x</Text>; // @expect-error
