// Each line below is a mistake the declarations must catch; the test expects one error for each
// line that carries an "@expect-error" mark.
import { Button, Text } from 'fernwick';

NativeModules.RNWindow.Resize('800', 600); // @expect-error
NativeModules.RNDevice.DeviceId(); // @expect-error
NativeModules.KeyValueStore.getItems('theme', () => {}); // @expect-error
NativeModules.RNExport.Export('name'); // @expect-error
NativeModules.NoSuchModule; // @expect-error
export const a = <Button onPress={() => {}} />; // @expect-error
export const b = <Text style={{ fontSize: 'big' }}>x</Text>; // @expect-error
export const c: Promise<number> = NativeModules.RNDevice.DeviceID(); // @expect-error
