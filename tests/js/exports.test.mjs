// The declarations of each entry of the `fernwick` package (`fernwick`, `fernwick/testing`) against
// the entry as it runs: every value the types export exists at run time (a function where they
// declare one, with the members they require), and every export of the entry, and every member of
// its plain objects, is declared.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { install } from '../../js/testing/native.mjs';

install();
const here = path.dirname(fileURLToPath(import.meta.url));
const ts = (await import('../../js/node_modules/typescript/lib/typescript.js')).default;

// Each entry: its declarations and its module, as the package's exports name them.
const entries = [
  { name: 'fernwick', types: '../../js/types/index.d.ts', module: '../../js/lib/index.js', least: 20 },
  { name: 'fernwick/testing', types: '../../js/testing/index.d.ts', module: '../../js/testing/index.mjs', least: 10 },
];

test('the package exports each entry with its declarations', () => {
  const pkg = JSON.parse(readFileSync(path.join(here, '../../js/package.json'), 'utf8'));
  for (const entry of entries) {
    const exported = pkg.exports['.' + entry.name.slice('fernwick'.length)];
    assert.deepEqual([path.resolve(here, '../../js', exported.types), path.resolve(here, '../../js', exported.default)],
      [path.resolve(here, entry.types), path.resolve(here, entry.module)], entry.name);
  }
});

// The declared values of an entry: name -> { isFunction, required, members }.
function declaredValues(types) {
  const entry = path.join(here, types);
  const program = ts.createProgram([entry], {
    noEmit: true, skipLibCheck: true, types: [], jsx: ts.JsxEmit.ReactJSX, strict: true,
    lib: ['lib.es2022.d.ts', 'lib.dom.d.ts'],
    paths: { react: [path.join(here, '../../js/node_modules/@types/react/index.d.ts')] },
  });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(entry);
  const values = new Map();
  for (let symbol of checker.getExportsOfModule(checker.getSymbolAtLocation(source))) {
    const name = symbol.getName();
    if (symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    if (!(symbol.flags & ts.SymbolFlags.Value)) continue;
    const type = checker.getTypeOfSymbolAtLocation(symbol, source);
    const properties = checker.getPropertiesOfType(type);
    values.set(name, {
      isFunction: (symbol.flags & ts.SymbolFlags.Function) !== 0,
      required: properties.filter((p) => !(p.flags & ts.SymbolFlags.Optional)).map((p) => p.getName()),
      members: properties.map((p) => p.getName()),
    });
  }
  return values;
}

const plainObject = (value) => value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype;

for (const entry of entries) {
  const declared = declaredValues(entry.types);
  const runtime = await import(entry.module);

  test(entry.name + ': the declarations and the entry export the same values', () => {
    assert.ok(declared.size > entry.least, 'the declarations were read: ' + [...declared.keys()].join(', '));
    assert.deepEqual([...declared.keys()].filter((name) => !(name in runtime)).sort(), [], 'declared but not exported');
    assert.deepEqual(Object.keys(runtime).filter((name) => !declared.has(name)).sort(), [], 'exported but not declared');
  });

  test(entry.name + ': each declared value has the kind and the members the declarations give it', () => {
    for (const [name, { isFunction, required, members }] of declared) {
      const value = runtime[name];
      // The native modules are the host's: the declarations describe them, the library passes them on.
      if (name === 'modules') continue;
      if (isFunction) assert.equal(typeof value, 'function', name + ' is declared as a function');
      for (const member of required) {
        assert.ok(value !== null && value !== undefined && Object(value)[member] !== undefined, name + '.' + member + ' is declared');
      }
      if (plainObject(value)) {
        assert.deepEqual(Object.keys(value).filter((key) => !members.includes(key)), [], 'members of ' + name + ' that are not declared');
      }
    }
  });
}
