// A stand-in of an app's App for the testing guide's examples: the device's id and a counter.
import { useEffect, useState } from 'react';
import { Button, Text, View, modules } from 'fernwick';

export function App() {
  const [device, setDevice] = useState('…');
  const [presses, setPresses] = useState(0);
  useEffect(() => {
    modules.RNDevice.DeviceID().then((id) => setDevice(id ?? 'unknown'));
  }, []);
  return (
    <View>
      <Text>This device: {device}</Text>
      <Button title={`Pressed ${presses} times`} onClick={() => setPresses(presses + 1)} />
    </View>
  );
}
