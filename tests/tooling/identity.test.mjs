// The app's identity on the tool's side: the same ids as the host accepts (one table for both),
// what `fernwick build` writes into Info.json, and the messages a bad value gets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { appIdProblem, readIdentity, writeInfo, IdentityError } from '../../js/cli/identity.mjs';

const here = dirname(fileURLToPath(import.meta.url));

test('ids: the table the host is checked against too', () => {
  const { cases } = JSON.parse(readFileSync(join(here, '..', 'platform', 'app-ids.json'), 'utf8'));
  for (const entry of cases) {
    const id = entry.id ?? entry.repeat.repeat(entry.times) + entry.suffix;
    assert.equal(appIdProblem(id) === null, entry.valid, `${JSON.stringify(id)} (${entry.why || 'valid'}): ${appIdProblem(id)}`);
  }
});

function project(t, fernwick, extra = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'identity-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return { folder, pkg: { name: 'notes-app', ...extra, fernwick } };
}

test('package.json: what the identity is, or why it cannot be', (t) => {
  const { folder, pkg } = project(t, { id: 'com.example.notes', name: 'My Notes' });
  assert.deepEqual(readIdentity(folder, pkg), { id: 'com.example.notes', name: 'My Notes', icon: null });

  // The package's version goes along for the About box; one that could not be shown there does not.
  assert.equal(readIdentity(folder, { ...pkg, version: '1.4.2' }).version, '1.4.2');
  assert.equal(readIdentity(folder, { ...pkg, version: 'two\nlines' }).version, undefined);

  // No name: productName, else the id's last element, as the host would.
  assert.equal(readIdentity(folder, { productName: 'Notes Pro', fernwick: { id: 'com.example.notes' } }).name, 'Notes Pro');
  assert.equal(readIdentity(folder, { fernwick: { id: 'com.example.notes' } }).name, 'notes');

  // No id: the Fernwick app; a name or icon without one is said to be ignored.
  const warnings = [];
  assert.equal(readIdentity(folder, { fernwick: { name: 'Lonely' } }, warnings), null);
  assert.match(warnings.join(''), /need an "id".*com\.tovrel\.Fernwick/);
  assert.equal(readIdentity(folder, {}), null);

  const refusals = [
    [{ id: 'notes' }, /"notes" in package\.json .*reverse-DNS/],
    [{ id: 'com.example/../x' }, /"com\.example\/\.\.\/x".*holds "\/"/],
    [{ id: 'com.example.a\u0000b' }, /holds "\\u0000"/],
    [{ id: 'com.' + 'a'.repeat(260) }, /longer than 255 bytes/],
    [{ id: 42 }, /not a text/],
    [{ id: 'com.example.notes', name: 'two\nlines' }, /app name .* control character/],
    [{ id: 'com.example.notes', icon: 'missing.png' }, /missing\.png .* is missing/],
  ];
  for (const [fernwick, message] of refusals) {
    assert.throws(() => readIdentity(folder, { fernwick }), (error) => error instanceof IdentityError && message.test(error.message));
  }
  writeFileSync(join(folder, 'icon.gif'), 'GIF89a');
  assert.throws(() => readIdentity(folder, { fernwick: { id: 'com.example.notes', icon: 'icon.gif' } }), /neither an \.svg nor a \.png/);
});

test('Info.json: the app\'s own settings kept, the identity written, the icon beside it', (t) => {
  const { folder } = project(t, {});
  const out = join(folder, 'build');
  rmSync(out, { recursive: true, force: true });
  writeFileSync(join(folder, 'Info.json'), JSON.stringify({ RCTAsyncStorageExcludeFromBackup: false, AppId: 'com.stale.one' }));
  writeFileSync(join(folder, 'icon.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
  const identity = readIdentity(folder, { fernwick: { id: 'com.example.notes', name: 'Notes' } });
  assert.equal(identity.icon, join(folder, 'icon.svg'));
  mkdirSync(out, { recursive: true });
  writeInfo(folder, out, identity);
  assert.deepEqual(JSON.parse(readFileSync(join(out, 'Info.json'), 'utf8')), {
    RCTAsyncStorageExcludeFromBackup: false,
    AppId: 'com.example.notes',
    AppName: 'Notes',
    AppIcon: 'icon.svg',
  });
  assert.ok(existsSync(join(out, 'icon.svg')));

  writeInfo(folder, out, { ...identity, version: '1.4.2' });
  assert.equal(JSON.parse(readFileSync(join(out, 'Info.json'), 'utf8')).AppVersion, '1.4.2');

  // The id taken out of package.json: the next build is the Fernwick app again, without an icon.
  writeInfo(folder, out, null);
  assert.deepEqual(JSON.parse(readFileSync(join(out, 'Info.json'), 'utf8')), { RCTAsyncStorageExcludeFromBackup: false });
  assert.ok(!existsSync(join(out, 'icon.svg')));
});
