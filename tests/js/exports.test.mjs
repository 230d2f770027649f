// The `fernwick` declarations against the library as it runs: every value the types export exists
// at run time (a function where they declare one, with the members they require), and every export
// of the library, and every member of its plain objects, is declared.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { install } from '../../js/testing/native.mjs';

install();
const here = path.dirname(fileURLToPath(import.meta.url));
const ts = (await import('../../js/node_modules/typescript/lib/typescript.js')).default;
const runtime = await import('../../js/lib/index.js');

// The declared values of the `fernwick` import: name -> { isFunction, required, members }.
function declaredValues() {
  const entry = path.join(here, '../../js/types/index.d.ts');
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

const declared = declaredValues();
const plainObject = (value) => value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype;

test('the declarations and the library export the same values', () => {
  assert.ok(declared.size > 20, 'the declarations were read: ' + [...declared.keys()].join(', '));
  assert.deepEqual([...declared.keys()].filter((name) => !(name in runtime)).sort(), [], 'declared but not exported');
  assert.deepEqual(Object.keys(runtime).filter((name) => !declared.has(name)).sort(), [], 'exported but not declared');
});

test('each declared value has the kind and the members the declarations give it', () => {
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
