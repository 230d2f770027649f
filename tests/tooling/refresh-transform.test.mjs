// The line `fernwick dev` appends to each of the app's files for React's refresh runtime: which
// top-level functions it registers as components and signs with their hooks, and that a
// signature stays the same across edits that keep the hooks (the component keeps its state) and
// changes with the hooks (it starts over).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { refreshFooter } from '../../js/cli/refresh-transform.mjs';

// The calls of a footer: [['register', name] | ['sign', name, key, forceReset, customHooks]].
function calls(source, file = 'App.tsx') {
  const footer = refreshFooter(source, file);
  const found = [];
  const pattern = /__fernwickDev\.(register|sign)\((\w+), ("(?:[^"\\]|\\.)*")(?:, (true|false)(?:, function \(\) \{ return \[([^\]]*)\]; \})?)?\);/g;
  for (let match = pattern.exec(footer); match; match = pattern.exec(footer)) {
    const call = [match[1], match[2]];
    if (match[1] === 'sign') call.push(JSON.parse(match[3]), match[4] === 'true', match[5] ? match[5].split(', ') : []);
    found.push(call);
  }
  return found;
}
const keyOf = (source, name) => (calls(source).find((call) => call[0] === 'sign' && call[1] === name) || [])[2];

test('components and hooks found at the top level of a file', () => {
  const cases = [
    ['a function declaration', 'function App() { return <View />; }', [['register', 'App']]],
    ['an exported default function', 'export default function App(): JSX.Element { return null; }', [['register', 'App']]],
    ['an arrow in a const', 'export const Row = (props: { x: number }) => <Text>{props.x}</Text>;', [['register', 'Row']]],
    ['a function expression', 'const Row = function () { return null; };', [['register', 'Row']]],
    ['memo around a function', 'const Row = memo(function Row() { const r = useRef(null); return null; });',
      [['sign', 'Row', 'useRef{r}', false, []], ['register', 'Row']]],
    ['forwardRef around an arrow', 'const Field = React.forwardRef((props, ref) => null);', [['register', 'Field']]],
    ['memo of a component by name', 'const Fast = memo(Slow);', [['register', 'Fast']]],
    ['a class component', 'class Old extends React.Component { render() { return null; } }', [['register', 'Old']]],
    ['a hook is signed, not registered', 'function useCount() { return useState(1); }', [['sign', 'useCount', 'useState{(1)}', false, []]]],
    ['lower-case functions are neither', 'function helper() { return useState(0); }\nconst format = (n) => String(n);', []],
    ['capitals that are no functions', 'const Limit = 10;\nconst Theme = createContext(null);', []],
    ['any wrapper of a function, lazy too', 'const Page = lazy(() => import("./Page"));', [['register', 'Page']]],
    ['a call of a capital that is not a component', 'const Data = require("./data");', []],
    ['declarations without a body', 'declare function Native(): void;\ndeclare const Other: () => null;\nfunction Over(a: number): void;', []],
    ['nested components are not registered', 'function App() { function Inner() { return null; } return <Inner />; }', [['register', 'App']]],
    ['an anonymous default export', 'export default function () { return null; }', []],
  ];
  for (const [name, source, expected] of cases) assert.deepEqual(calls(source), expected, name);
  assert.equal(refreshFooter('export const answer = 42;\n', 'words.ts'), '', 'a file without components gets no line');
});

test('the hooks a component calls, in order, make its signature', () => {
  const source = `
import React, { useState } from 'react';
import { useWindowSize } from 'fernwick';
import * as store from './store';
export function App() {
  const [count, setCount] = useState<number>(0);
  const size = useWindowSize();
  const items = store.useItems();
  React.useEffect(() => { const inner = useState(5); }, []);
  const later = () => useMemo(() => 1, []);
  return null;
}`;
  assert.deepEqual(calls(source)[0], ['sign', 'App',
    'useState{[count, setCount](0)}\nuseWindowSize{size}\nuseItems{items}\nuseEffect{}', false,
    ['useWindowSize', 'store.useItems']]);
});

test('a signature stays with edits that keep the hooks and changes with the hooks', () => {
  const before = `function App() {
  const [text, setText] = useState('');
  useEffect(() => {}, []);
  return <Text>Label one</Text>;
}`;
  const cases = [
    ['a changed label', (s) => s.replace('Label one', 'Label two'), true],
    ['a changed effect body', (s) => s.replace('() => {}', '() => { console.log(1); }'), true],
    ['a new line above', (s) => '// note\n' + s, true],
    ['a hook added', (s) => s.replace("useState('');", "useState('');\n  const [n] = useState(0);"), false],
    ['a hook removed', (s) => s.replace('useEffect(() => {}, []);', ''), false],
    ['a new initial state', (s) => s.replace("useState('')", "useState('x')"), false],
    ['a renamed state', (s) => s.replace('[text, setText]', '[value, setValue]'), false],
    ['hooks in another order', (s) => s.replace("const [text, setText] = useState('');\n  useEffect(() => {}, []);",
      "useEffect(() => {}, []);\n  const [text, setText] = useState('');"), false],
  ];
  const first = keyOf(before, 'App');
  assert.ok(first);
  for (const [name, edit, same] of cases) {
    assert.equal(keyOf(edit(before), 'App') === first, same, name);
  }
});

test('the line parses in every kind of file, after a closing line comment', () => {
  for (const file of ['App.tsx', 'App.ts', 'App.jsx', 'App.js', 'App.mjs']) {
    const body = file.endsWith('ts') ? 'function App(): null { return null; }' : 'function App() { return null; }';
    const footer = refreshFooter(body + '\n// the end', file);
    assert.match(footer, /^\n;__fernwickDev\.register\(App, "App"\);\n$/, file);
  }
});
