// The files an app imports beside its code. Images and fonts are copied next to the bundle, under
// assets/, with a hash of their content in their names; their import gives, at run time, a file:
// URL made from the folder the host loaded the bundle from (the host library's
// __fernwickAssetUrl), so one bundle works from the build folder, under `fernwick dev` and from
// an installed package. A font's import also registers the font with the toolkit and gives its
// family name, read from the font file when the app is built. JSON files import as data, .txt and
// .md files as a string, both inside the bundle.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, relative, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

export const assetFolder = 'assets';
export const imageExtensions = ['.png', '.jpg', '.jpeg', '.svg', '.webp', '.gif'];
export const fontExtensions = ['.ttf', '.otf'];

// The esbuild options that go with the plugin: where the copies go and what text imports as.
export const assetNames = assetFolder + '/[name]-[hash]';
export const textLoaders = { '.txt': 'text', '.md': 'text' };

// The Debian packages that let the toolkit read an imported image of each kind beyond those it
// reads itself (PNG, JPEG, GIF).
export const imagePackages = { '.svg': 'libqt6svg6', '.webp': 'qt6-image-formats-plugins' };

// A string of the font's name table: UTF-16 big-endian (Unicode and Windows platforms) or, on
// the Macintosh platform, one byte a character.
function nameString(bytes, platform) {
  if (platform === 1) return bytes.toString('latin1');
  let text = '';
  for (let i = 0; i + 1 < bytes.length; i += 2) text += String.fromCharCode(bytes.readUInt16BE(i));
  return text;
}

// The family name of a TrueType or OpenType font: its typographic family (name 16, "Inter" for
// Inter Medium, whose weights then share one family) or else its family (name 1), in US English
// where the font has it. Throws when the file is no such font.
export function fontFamily(data) {
  const fail = (why) => {
    throw new Error(`not a TrueType or OpenType font (${why})`);
  };
  if (data.length < 12) fail('too short');
  const version = data.readUInt32BE(0);
  if (version !== 0x00010000 && version !== 0x4f54544f /* OTTO */ && version !== 0x74727565 /* true */)
    fail('no font signature');
  const tables = data.readUInt16BE(4);
  let name = null;
  for (let i = 0; i < tables; i++) {
    const record = 12 + i * 16;
    if (record + 16 > data.length) fail('truncated table directory');
    if (data.toString('latin1', record, record + 4) === 'name') {
      name = { offset: data.readUInt32BE(record + 8), length: data.readUInt32BE(record + 12) };
      break;
    }
  }
  if (!name) fail('no name table');
  if (name.offset + name.length > data.length || name.length < 6) fail('truncated name table');
  const table = data.subarray(name.offset, name.offset + name.length);
  const count = table.readUInt16BE(2);
  const strings = table.readUInt16BE(4);
  let best = null;
  for (let i = 0; i < count; i++) {
    const record = 6 + i * 12;
    if (record + 12 > table.length) fail('truncated name records');
    const platform = table.readUInt16BE(record);
    const encoding = table.readUInt16BE(record + 2);
    const language = table.readUInt16BE(record + 4);
    const id = table.readUInt16BE(record + 6);
    if (id !== 1 && id !== 16) continue;
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    const roman = platform === 1 && encoding === 0;
    if (!unicode && !roman) continue;
    // Typographic before plain family; then US English (or the Unicode platform's only
    // language), then any other language; Unicode text before Macintosh Roman.
    const english = platform === 0 || (platform === 3 && language === 0x409) || (platform === 1 && language === 0);
    const rank = (id === 16 ? 0 : 4) + (english ? 0 : 2) + (unicode ? 0 : 1);
    const start = strings + table.readUInt16BE(record + 10);
    const end = start + table.readUInt16BE(record + 8);
    if (end > table.length) continue;
    const text = nameString(table.subarray(start, end), platform).trim();
    if (text && (!best || rank < best.rank)) best = { rank, text };
  }
  if (!best) fail('no family name');
  return best.text;
}

// What an import of such a file gives when the app's code runs in Node, in its tests
// (fernwick/testing): the module's source, or null for a file that is code. An image gives the
// file: URL of the file itself, a font its family (nothing registers it), JSON its data and text
// its string, as in the bundle.
export function moduleInNode(path) {
  const extension = extname(path).toLowerCase();
  const value = (text) => `export default ${text};\n`;
  if (imageExtensions.includes(extension)) return value(JSON.stringify(pathToFileURL(path).href));
  if (fontExtensions.includes(extension)) return value(JSON.stringify(fontFamily(readFileSync(path))));
  if (extension in textLoaders) return value(JSON.stringify(readFileSync(path, 'utf8')));
  if (extension === '.json') return value(JSON.stringify(JSON.parse(readFileSync(path, 'utf8'))));
  return null;
}

const copied = 'fernwick-asset';
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const extensionsFilter = (list) => new RegExp(`(${list.map(escape).join('|')})$`, 'i');

// The esbuild plugin: an image or font import is a small module that imports the copied file
// (esbuild's file loader, which gives its path beside the bundle) and turns that path into what
// the app uses.
export function assetsPlugin() {
  return {
    name: 'fernwick-assets',
    setup(build) {
      build.onResolve({ filter: new RegExp(`^${copied}:`) }, (args) => ({
        path: resolve(args.resolveDir, args.path.slice(copied.length + 1)),
        namespace: copied,
      }));
      build.onLoad({ filter: /.*/, namespace: copied }, (args) => ({ contents: readFileSync(args.path), loader: 'file' }));
      const file = (path) => JSON.stringify(`${copied}:./${path.split(sep).pop()}`);
      build.onLoad({ filter: extensionsFilter(imageExtensions), namespace: 'file' }, (args) => ({
        contents: `import path from ${file(args.path)};\nexport default /* @__PURE__ */ __fernwickAssetUrl(path);\n`,
        resolveDir: dirname(args.path),
        loader: 'js',
      }));
      build.onLoad({ filter: extensionsFilter(fontExtensions), namespace: 'file' }, (args) => {
        let family;
        try {
          family = fontFamily(readFileSync(args.path));
        } catch (error) {
          return { errors: [{ text: `${relative(build.initialOptions.absWorkingDir || process.cwd(), args.path)}: ${error.message}` }] };
        }
        return {
          contents: `import path from ${file(args.path)};\nexport default __fernwickRegisterFont(path, ${JSON.stringify(family)});\n`,
          resolveDir: dirname(args.path),
          loader: 'js',
        };
      });
    },
  };
}

// The copied files among a build's outputs, as paths relative to the output folder.
export function assetOutputs(result, out) {
  return result.outputFiles
    .map((output) => relative(out, output.path))
    .filter((path) => path.startsWith(assetFolder + sep));
}

// Writes the copies of a build made in memory (`write: false`), whose outputs lie in `from`, into
// `out` beside the bundle (a build of separate modules makes them relative to the modules'
// folder). A copy already there is the same file: its name holds its content's hash.
export function writeAssets(result, from, out) {
  for (const file of result.outputFiles) {
    const path = relative(from, file.path);
    if (!path.startsWith(assetFolder + sep) || existsSync(join(out, path))) continue;
    mkdirSync(dirname(join(out, path)), { recursive: true });
    writeFileSync(join(out, path), file.contents);
  }
}

// Removes the copies an earlier build left in the output folder's assets/ that this build no
// longer makes (a changed file gets a new name).
export function removeStaleAssets(out, current) {
  const keep = new Set(current);
  let names;
  try {
    names = readdirSync(join(out, assetFolder), { recursive: true, withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of names) {
    if (!entry.isFile()) continue;
    const path = relative(out, join(entry.parentPath ?? entry.path, entry.name));
    if (!keep.has(path)) rmSync(join(out, path), { force: true });
  }
}

// The packages the toolkit needs to read the imported images.
export function assetPackages(assets) {
  const packages = new Set();
  for (const path of assets) {
    const needed = imagePackages[extname(path).toLowerCase()];
    if (needed) packages.add(needed);
  }
  return [...packages];
}
