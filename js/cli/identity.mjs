// An app's identity: its reverse-DNS id, display name and icon, from package.json's "fernwick"
// member, written into the Info.json beside the bundle ("AppId", "AppName", "AppIcon"), where the
// host reads it at start. The rules are the host's (platform/AppIdentity.cpp); both are checked
// against one table of cases (tests/platform/app-ids.json).
import { copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';

export const defaultAppId = 'com.tovrel.Fernwick';
const maxBytes = 255;

export class IdentityError extends Error {
  fernwick = true;
}

// Why `id` cannot be an app id, or null: two or more elements joined by ".", each of ASCII letters,
// digits, "_" and "-", starting with a letter or "_"; at most 255 bytes.
export function appIdProblem(id) {
  if (typeof id !== 'string') return 'it is not a text';
  if (id === '') return 'it is empty';
  if (Buffer.byteLength(id, 'utf8') > maxBytes) return `it is longer than ${maxBytes} bytes`;
  const elements = id.split('.');
  for (const element of elements) {
    if (element === '') return 'it has an empty element (a leading, trailing or doubled ".")';
    if (!/^[A-Za-z_]/.test(element)) return `its element ${JSON.stringify(element)} does not start with a letter or "_"`;
    const bad = /[^A-Za-z0-9_-]/.exec(element);
    if (bad) return `it holds ${JSON.stringify(bad[0])}; only ASCII letters, digits, "_", "-" and "." between elements are allowed`;
  }
  if (elements.length < 2) return 'it is not in reverse-DNS form (at least two elements joined by ".", as in com.example.App)';
  return null;
}

// Why `name` cannot be an app's display name, or null.
export function appNameProblem(name) {
  if (typeof name !== 'string') return 'it is not a text';
  if (name === '') return 'it is empty';
  if (Buffer.byteLength(name, 'utf8') > maxBytes) return `it is longer than ${maxBytes} bytes`;
  if (/[\u0000-\u001f\u007f]/.test(name)) return 'it holds a control character';
  return null;
}

// The app's identity from package.json, or null when it declares no id (the app is then the
// Fernwick app, com.tovrel.Fernwick, and shares that app's data). Throws an IdentityError that
// says what to change when a value cannot be used. `warnings` collects what is ignored.
export function readIdentity(folder, pkg, warnings = []) {
  const own = pkg.fernwick || {};
  if (own.id === undefined) {
    if (own.name !== undefined || own.icon !== undefined)
      warnings.push('fernwick: "name" and "icon" in package.json need an "id" beside them; without one the app runs as Fernwick (com.tovrel.Fernwick) and shares its data\n');
    return null;
  }
  const idProblem = appIdProblem(own.id);
  if (idProblem)
    throw new IdentityError(`The app id ${JSON.stringify(own.id)} in package.json ("fernwick": {"id": …}) cannot be used: ${idProblem}. An app id is reverse-DNS, such as com.example.notes; every place the app keeps data follows it.`);
  const name = own.name ?? pkg.productName ?? own.id.slice(own.id.lastIndexOf('.') + 1);
  const nameProblem = appNameProblem(name);
  if (nameProblem) throw new IdentityError(`The app name ${JSON.stringify(name)} in package.json ("fernwick": {"name": …}) cannot be used: ${nameProblem}.`);
  let icon = null;
  if (own.icon !== undefined) {
    if (typeof own.icon !== 'string') throw new IdentityError('The icon in package.json ("fernwick": {"icon": …}) is not a file name.');
    icon = resolve(folder, own.icon);
    if (!existsSync(icon)) throw new IdentityError(`The icon ${icon} ("fernwick": {"icon": …} in package.json) is missing.`);
  } else if (existsSync(join(folder, 'icon.svg'))) {
    icon = join(folder, 'icon.svg');
  }
  if (icon && !['.svg', '.png'].includes(extname(icon).toLowerCase()))
    throw new IdentityError(`The icon ${icon} is neither an .svg nor a .png (a 256×256 .png, or an .svg).`);
  // The version goes to the About box; one that could not be shown there is left out.
  const version = typeof pkg.version === 'string' && !appNameProblem(pkg.version) ? pkg.version : null;
  return version ? { id: own.id, name, icon, version } : { id: own.id, name, icon };
}

// Writes Info.json into `out`: the app's own Info.json (its settings) with the identity's keys
// set from package.json (or taken out when it declares none), and the icon beside it.
export function writeInfo(folder, out, identity) {
  const source = join(folder, 'Info.json');
  let info = {};
  if (existsSync(source)) {
    try {
      info = JSON.parse(readFileSync(source, 'utf8'));
    } catch (error) {
      throw new IdentityError(`${source} is not valid JSON: ${error.message}`);
    }
    if (!info || typeof info !== 'object' || Array.isArray(info)) throw new IdentityError(`${source} does not hold a JSON object`);
  }
  delete info.AppId;
  delete info.AppName;
  delete info.AppIcon;
  delete info.AppVersion;
  for (const old of ['icon.svg', 'icon.png']) rmSync(join(out, old), { force: true });
  if (identity) {
    info.AppId = identity.id;
    info.AppName = identity.name;
    if (identity.version) info.AppVersion = identity.version;
    if (identity.icon) {
      const file = 'icon' + extname(identity.icon).toLowerCase();
      copyFileSync(identity.icon, join(out, file));
      info.AppIcon = file;
    }
  }
  writeFileSync(join(out, 'Info.json'), JSON.stringify(info, null, 2) + '\n');
}
