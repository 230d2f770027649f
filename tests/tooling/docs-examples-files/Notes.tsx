// A stand-in of an app's Notes for the testing guide's examples: a note saved to the store.
import { useState } from 'react';
import { Button, TextInput, View, modules } from 'fernwick';

export function Notes() {
  const [note, setNote] = useState('');
  const save = () => modules.KeyValueStore.setItems([['note', note]], () => setNote(''));
  return (
    <View>
      <TextInput aria-label="Note" value={note} onChange={(event) => setNote(event.value)} />
      <Button title="Save" onClick={save} />
    </View>
  );
}
