// The app in Node, against Fernwick's native side in memory: `npm test` runs every *.test.tsx.
import { test } from 'node:test';
import { click, mockModule, render } from 'fernwick/testing';
import { App } from '../App';

test('shows the device and counts presses', async () => {
  mockModule('RNDevice', { DeviceID: async () => 'TEST-DEVICE' });
  const app = render(<App />);
  await app.findByText('This device: TEST-DEVICE');

  await click(app.getByRole('button', { name: 'Pressed 0 times' }));
  app.getByRole('button', { name: 'Pressed 1 times' });
});
