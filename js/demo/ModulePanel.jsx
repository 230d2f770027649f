// One module panel: its text fields, a button per action, and what the last action answered.
import { useState } from 'react';
import { View, Text, TextInput, Button, BusyIndicator, namedStyles } from 'fernwick';
import { useTheme } from './theme.js';

const maxShown = 600;

export function describe(value) {
  let text;
  if (value === undefined) text = 'undefined';
  else {
    try {
      text = JSON.stringify(value);
    } catch (e) {
      text = String(value);
    }
    if (text === undefined) text = String(value);
  }
  if (text.length > maxShown) text = text.slice(0, maxShown) + '… (' + text.length + ' characters)';
  return text;
}

function initialInputs(panel) {
  const inputs = {};
  for (const input of panel.inputs || []) inputs[input.name] = input.value === undefined ? '' : String(input.value);
  return inputs;
}

export function ModulePanel({ panel }) {
  const theme = useTheme();
  const [inputs, setInputs] = useState(() => initialInputs(panel));
  const [outcome, setOutcome] = useState(null);

  async function run(action) {
    setOutcome({ pending: true, label: action.label });
    try {
      const value = await action.run({ ...inputs });
      setOutcome({ label: action.label, text: '→ ' + describe(value) });
    } catch (error) {
      const code = error && error.code ? error.code + ': ' : '';
      setOutcome({ label: action.label, error: true, text: 'Error ' + code + (error && error.message ? error.message : String(error)) });
    }
  }

  return (
    <View style={styles.panel}>
      {(panel.inputs || []).map((input) => {
        const multiline = inputs[input.name].includes('\n');
        return (
          <View key={input.name} style={styles.field}>
            <Text style={[styles.label, { color: theme.muted }]}>{input.label || input.name}</Text>
            <TextInput
              testId={'input-' + input.name}
              aria-label={input.label || input.name}
              style={[styles.input, multiline && styles.multiline]}
              multiline={multiline}
              value={inputs[input.name]}
              placeholder={input.placeholder || ''}
              onChange={(e) => setInputs((current) => ({ ...current, [input.name]: e.value }))}
            />
          </View>
        );
      })}
      <View style={styles.actions}>
        {(panel.actions || []).map((action) => (
          <Button key={action.label} testId={'action-' + action.label} title={action.label} onClick={() => run(action)} />
        ))}
      </View>
      {outcome && (
        <View style={[styles.outcome, { backgroundColor: theme.card, borderColor: outcome.error ? theme.error : theme.border }]}>
          {outcome.pending && <BusyIndicator />}
          <Text testId="outcome" selectable style={[styles.outcomeText, { color: outcome.error ? theme.error : theme.result }]}>
            <Text style={styles.outcomeLabel}>{outcome.label} </Text>
            {outcome.pending ? '…' : outcome.text}
          </Text>
        </View>
      )}
    </View>
  );
}

const styles = namedStyles({
  panel: { gap: 10 },
  field: { flexDirection: 'row', alignItems: 'center', gap: 12 },
  label: { width: 240, fontSize: 13 },
  input: { flex: 1, minWidth: 120 },
  multiline: { height: 96 },
  actions: { flexDirection: 'row', flexWrap: 'wrap', gap: 8, marginTop: 4 },
  outcome: { flexDirection: 'row', alignItems: 'center', gap: 8, padding: 10, borderWidth: 1, borderRadius: 6 },
  outcomeText: { flex: 1, fontSize: 12 },
  outcomeLabel: { fontWeight: 'bold' },
});
