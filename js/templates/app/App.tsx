import { useEffect, useState } from 'react';
import { mount, Button, Text, View } from 'fernwick';

export function App() {
  const [count, setCount] = useState(0);
  const [device, setDevice] = useState('…');

  // Native modules are a global of the host: modules.<Module>.<method>(…).
  useEffect(() => {
    modules.RNDevice.DeviceID().then((id) => setDevice(id ?? 'no identifier'));
  }, []);

  return (
    <View style={{ padding: 24, gap: 12 }}>
      <Text style={{ fontSize: 24, fontWeight: 'bold' }}>Hello from __NAME__</Text>
      <Text>Edit App.tsx and save: the window shows the change.</Text>
      <Text>This device: {device}</Text>
      <Button title={`Pressed ${count} times`} onClick={() => setCount(count + 1)} />
    </View>
  );
}

mount('Fernwick', App);
