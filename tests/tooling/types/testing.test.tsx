// fernwick/testing as an app's test uses it: this file must type-check against js/types with the
// tests' settings (tsconfig.test.json).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Button, Text, TextInput, View } from 'fernwick';
import {
  clear, click, dispatch, mockModule, moduleError, render, scroll, setWindow, submit, type, waitFor, within,
  type FoundView,
} from 'fernwick/testing';

function Form() {
  return (
    <View testId="form">
      <TextInput placeholder="Name" onChange={(e) => console.log(e.value)} />
      <Button title="Send" onClick={() => {}} />
      <Text>Ready</Text>
    </View>
  );
}

test('every part of the testing API', async () => {
  const upload = mockModule('RNUpload', {
    Upload: async () => ({ fileName: 'a.png', fileExtension: 'png', fileSize: '4' }),
  });
  mockModule('KeyValueStore', { getItems: (keys, callback) => callback(null, keys.map((key) => [key, null])) });
  mockModule('RNExport', { Export: () => Promise.reject(moduleError('ENOENT', 'No file')) });
  mockModule('RNShell', { alert: async () => 1 });
  const stored = new Map([['theme', 'dark']]);
  mockModule('KeyValueStore', {
    getItems: (keys, done) => done(null, keys.map((key) => [key, stored.get(key) ?? null])),
    setItems: (pairs, done) => {
      for (const [key, value] of pairs) stored.set(key, value);
      done(null);
    },
  });
  mockModule('RNDatabase', {
    open: (options, ok) => ok('opened'),
    executeStatement: ({ ex }, ok) => ok({ rows: ex.sql.startsWith('SELECT') ? [{ id: 1, title: 'First' }] : [], rowsAffected: 0 }),
  });
  const app = render(<Form />);
  const input: FoundView = app.getByRole('textbox', { name: 'Name' });
  await type(input, 'Ada');
  await submit(input);
  await clear(input);
  await click(app.getByText(/Send/));
  await scroll(app.getByTestId('form'), { scrollTop: 10, clientHeight: 100 });
  await dispatch(input, 'focus');
  await setWindow({ width: 640, colorScheme: 'dark' });
  const found: FoundView[] = await app.findAllByText('Ready', { timeout: 500 });
  const text: string = await waitFor(() => app.getByText('Ready').text, { timeout: 100, interval: 5 });
  assert.equal(within(app.getByTestId('form')).queryByTestId('none'), null);
  assert.equal(upload.calls.length + found.length, text.length);
  console.log(app.outline(), input.props.value, input.role, input.name, input.shown, input.parent?.type);
  app.rerender(<Form />);
  app.unmount();
});
