// Files an app imports: the family name the build reads from a font, and a build of an app that
// imports an image, a font, JSON and text, run with the host library's half (js/host/assets.js)
// over a fake native side: what each import gives, where the copies lie, and what a rebuild
// leaves behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { fontFamily } from '../../js/cli/assets.mjs';
import { build } from '../../js/cli/build.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const hostAssets = readFileSync(join(here, '..', '..', 'js', 'host', 'assets.js'), 'utf8');

// A font file holding only a name table with these records: [platform, encoding, language,
// name id, text].
function fontWith(records, signature = 0x00010000) {
  const strings = records.map(([platform, , , , text]) =>
    platform === 1 ? Buffer.from(text, 'latin1') : Buffer.from(text, 'utf16le').swap16());
  const table = Buffer.alloc(6 + records.length * 12);
  table.writeUInt16BE(0, 0);
  table.writeUInt16BE(records.length, 2);
  table.writeUInt16BE(table.length, 4);
  let offset = 0;
  records.forEach(([platform, encoding, language, id], i) => {
    const at = 6 + i * 12;
    table.writeUInt16BE(platform, at);
    table.writeUInt16BE(encoding, at + 2);
    table.writeUInt16BE(language, at + 4);
    table.writeUInt16BE(id, at + 6);
    table.writeUInt16BE(strings[i].length, at + 8);
    table.writeUInt16BE(offset, at + 10);
    offset += strings[i].length;
  });
  const name = Buffer.concat([table, ...strings]);
  const head = Buffer.alloc(12 + 16);
  head.writeUInt32BE(signature, 0);
  head.writeUInt16BE(1, 4);
  head.write('name', 12, 'latin1');
  head.writeUInt32BE(head.length, 20);
  head.writeUInt32BE(name.length, 24);
  return Buffer.concat([head, name]);
}

test('a font\'s family: the typographic family first, US English, Unicode before Macintosh Roman', () => {
  const windows = (id, text, language = 0x409) => [3, 1, language, id, text];
  const cases = [
    { why: 'family only', records: [windows(1, 'Plain Sans'), windows(2, 'Regular')], family: 'Plain Sans' },
    { why: 'a weight of a larger family', records: [windows(1, 'Inter Medium'), windows(16, 'Inter')], family: 'Inter' },
    { why: 'typographic family listed after the family', records: [windows(16, 'Inter'), windows(1, 'Inter Medium')], family: 'Inter' },
    { why: 'German before English', records: [windows(1, 'Schrift', 0x407), windows(1, 'Script')], family: 'Script' },
    { why: 'Macintosh Roman only', records: [[1, 0, 0, 1, 'Old Face']], family: 'Old Face' },
    { why: 'Macintosh before Windows', records: [[1, 0, 0, 1, 'Mac Name'], windows(1, 'Win Name')], family: 'Win Name' },
    { why: 'the Unicode platform', records: [[0, 3, 0, 1, 'Uni Ñame']], family: 'Uni Ñame' },
    { why: 'symbol encodings are skipped', records: [[3, 0, 0x409, 1, 'Symbolic'], windows(1, 'Readable')], family: 'Readable' },
    { why: 'an OpenType font with outlines in CFF', records: [windows(1, 'Cff Face')], signature: 0x4f54544f, family: 'Cff Face' },
  ];
  for (const { why, records, signature, family } of cases) assert.equal(fontFamily(fontWith(records, signature)), family, why);

  const broken = [
    { why: 'empty', data: Buffer.alloc(0), message: /too short/ },
    { why: 'text', data: Buffer.from('This is not a font at all.'), message: /no font signature/ },
    { why: 'no family in the names', data: fontWith([windows(2, 'Bold')]), message: /no family name/ },
    { why: 'a directory past the end', data: fontWith([windows(1, 'X')]).subarray(0, 20), message: /truncated table directory/ },
  ];
  for (const { why, data, message } of broken) assert.throws(() => fontFamily(data), message, why);
});

test('a font\'s family is the one fontconfig gives first (the installed DejaVu fonts)', (t) => {
  const folder = '/usr/share/fonts/truetype/dejavu';
  if (!existsSync(folder)) return t.skip('no DejaVu fonts installed');
  for (const name of readdirSync(folder).filter((file) => file.endsWith('.ttf'))) {
    const file = join(folder, name);
    const first = execFileSync('fc-query', ['-f', '%{family[0]}', file], { encoding: 'utf8' });
    assert.equal(fontFamily(readFileSync(file)), first, name);
  }
});

// An app folder with these files (text or bytes) and the entry index.js.
function app(t, files) {
  const folder = mkdtempSync(join(tmpdir(), 'assets-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  for (const [name, content] of Object.entries(files)) {
    mkdirSync(dirname(join(folder, name)), { recursive: true });
    writeFileSync(join(folder, name), content);
  }
  return folder;
}

// Runs the bundle after the host library's half, with the native side faked: the bundle was
// loaded from `out`; registerFont calls are recorded. Returns what the bundle left in `result`.
function run(out, fonts = []) {
  const context = vm.createContext({
    __fernwickNative: { bundleFolder: () => out, registerFont: (url, family) => fonts.push({ url, family }) },
  });
  vm.runInContext(hostAssets, context);
  vm.runInContext(readFileSync(join(out, 'main.jsbundle'), 'utf8'), context);
  return context.result;
}

const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489', 'hex');

test('fernwick build: images and fonts beside the bundle, JSON and text inside it', async (t) => {
  const font = fontWith([[3, 1, 0x409, 1, 'Test Face']]);
  const folder = app(t, {
    'index.js': `import logo from './images/logo.png';
import mark from './images/mark.svg';
import face from './fonts/Face.ttf';
import data from './data.json';
import note from './note.txt';
import readme from './README.md';
import unused from './images/unused.gif';
globalThis.result = { logo, mark, face, data, note, readme };
`,
    'images/logo.png': png,
    'images/mark.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>',
    'images/unused.gif': 'GIF89a',
    'fonts/Face.ttf': font,
    'data.json': '{"greeting": "hello", "list": [1, 2]}',
    'note.txt': 'plain text\n',
    'README.md': '# Title\n',
  });
  // An output folder whose path needs escaping in a URL.
  for (const release of [false, true]) {
    const out = join(folder, release ? 'out #1 100%/release' : 'out #1 100%');
    const built = await build({ folder, out, release, typecheck: false });
    const fonts = [];
    const result = run(out, fonts);
    assert.deepEqual(JSON.parse(JSON.stringify(result.data)), { greeting: 'hello', list: [1, 2] });
    assert.equal(result.note, 'plain text\n');
    assert.equal(result.readme, '# Title\n');
    assert.equal(result.face, 'Test Face');

    const copies = [
      { url: result.logo, name: /^logo-\w+\.png$/, bytes: png },
      { url: result.mark, name: /^mark-\w+\.svg$/, bytes: readFileSync(join(folder, 'images/mark.svg')) },
      { url: fonts[0].url, name: /^Face-\w+\.ttf$/, bytes: font },
    ];
    for (const { url, name, bytes } of copies) {
      assert.match(url, /^file:\/\/\/.*\/out%20%231%20100%25\//, url);
      const file = fileURLToPath(url);
      assert.equal(dirname(file), join(out, 'assets'), url);
      assert.match(file.split('/').pop(), name);
      assert.deepEqual(readFileSync(file), bytes, url);
    }
    assert.deepEqual(fonts.map((entry) => entry.family), ['Test Face']);
    // An image imported but never used is neither copied nor named in the bundle.
    assert.deepEqual(built.assets.map((path) => path.replace(/-\w+\./, '.')).sort(),
      ['assets/Face.ttf', 'assets/logo.png', 'assets/mark.svg']);
    assert.doesNotMatch(readFileSync(built.bundle, 'utf8'), /unused-/);
  }
});

test('fernwick build: a changed image gets a new copy, and the old one goes', async (t) => {
  const folder = app(t, { 'index.js': "import logo from './logo.png';\nglobalThis.result = logo;\n", 'logo.png': png });
  const out = join(folder, 'build');
  const first = await build({ folder, typecheck: false });
  writeFileSync(join(folder, 'logo.png'), Buffer.concat([png, Buffer.from([0])]));
  const second = await build({ folder, typecheck: false });
  assert.notDeepEqual(first.assets, second.assets);
  assert.deepEqual(readdirSync(join(out, 'assets')), second.assets.map((path) => path.split('/').pop()));
  assert.equal(fileURLToPath(run(out)), join(out, second.assets[0]));
});

test('fernwick build: a font file that is not a font fails the build, naming it', async (t) => {
  const folder = app(t, { 'index.js': "import face from './fonts/Broken.otf';\nglobalThis.result = face;\n", 'fonts/Broken.otf': 'This is a text file, not a font.' });
  await assert.rejects(build({ folder, typecheck: false }), (error) => {
    assert.match(error.message, /fonts\/Broken\.otf: not a TrueType or OpenType font \(no font signature\)/);
    return true;
  });
});
