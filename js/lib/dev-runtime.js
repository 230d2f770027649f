// The app's modules in a `fernwick dev` bundle, and the edits swapped into the running app. Only
// the bundles that `fernwick dev` builds carry this file (js/cli/dev-bundle.mjs); released and
// plain development bundles know nothing of it.
//
// It runs before React loads: the refresh runtime puts its hook on the global object first, so
// that the renderer announces itself to it (js/lib/renderer.js) and every root it commits is
// known. Then:
//
//   __fernwickDev.share(key, load)      a package of the bundle (React, fernwick, npm packages),
//                                       loaded on its first use
//   __fernwickDev.define(id, factory)   one of the app's own files, factory(module, exports)
//   __fernwickDev.start(id)             runs the entry file
//   __fernwickDev.update(modules)       runs new versions of edited files, [[id, factory], ...],
//                                       in place and re-renders their components, keeping their
//                                       state; answers JSON: {refreshed, remounted} or {reload: why}
//
// Each of the app's files ends with register(type, name) for its components and sign(type, key,
// forceReset, customHooks) for the hooks each calls, added by the tool (js/cli/refresh-transform.mjs).
import Refresh from 'react-refresh/runtime';

Refresh.injectIntoGlobalHook(globalThis);

const factories = new Map();
const records = new Map(); // id → { exports, components }
const shared = new Map(); // key → { load, loaded, value }
const running = []; // the files being run, innermost last

function share(key, load) {
  if (!shared.has(key)) shared.set(key, { load, loaded: false, value: undefined });
}

function sharedModule(key) {
  const entry = shared.get(key);
  if (!entry) throw new Error('fernwick dev: the bundle does not carry ' + key);
  if (!entry.loaded) {
    entry.loaded = true;
    entry.value = entry.load();
  }
  return entry.value;
}

function define(id, factory) {
  factories.set(id, factory);
}

function require(id) {
  const known = records.get(id);
  if (known) return known.exports;
  const factory = factories.get(id);
  if (!factory) throw new Error('fernwick dev: no module ' + id);
  const record = { id, exports: {}, components: [] };
  records.set(id, record);
  running.push(record);
  try {
    factory(record, record.exports);
  } finally {
    running.pop();
  }
  return record.exports;
}

// A component the running file declares, under an id that stays the same across its versions.
function register(type, name) {
  const record = running[running.length - 1];
  if (!record || type == null || (typeof type !== 'function' && typeof type !== 'object')) return;
  record.components.push(name);
  Refresh.register(type, record.id + ' ' + name);
}

function sign(type, key, forceReset, customHooks) {
  if (type != null && (typeof type === 'function' || typeof type === 'object')) {
    Refresh.setSignature(type, key, forceReset, customHooks);
  }
}

function start(id) {
  return require(id);
}

// Why the file cannot be swapped in place, or null: it must declare components, and what it
// exports must all be components (an importer holding anything else would keep the old value).
function cannotRefresh(id, record) {
  if (record.components.length === 0) return id + ' declares no components';
  for (const name of Object.keys(record.exports)) {
    let value;
    try {
      value = record.exports[name];
    } catch {
      return id + ' exports ' + name + ', which is not ready when the file has run';
    }
    if (!Refresh.isLikelyComponentType(value)) {
      return id + (name === 'default' ? ' exports a default that is not a component' : ' exports ' + name + ', which is not a component');
    }
  }
  return null;
}

function familyName(family) {
  const type = family.current;
  if (typeof type === 'function') return type.displayName || type.name || '(anonymous)';
  const inner = type && (type.render || type.type);
  return (type && type.displayName) || (inner && (inner.displayName || inner.name)) || '(anonymous)';
}

function update(modules) {
  const reload = (why) => JSON.stringify({ reload: why });
  // Files the running app has run: their importers hold what they exported, so each must have
  // been swappable before the edit as well as after it. New files run when an importer asks.
  const edited = modules.map(([id]) => id).filter((id) => records.has(id));
  for (const id of edited) {
    const why = cannotRefresh(id, records.get(id));
    if (why) return reload(why);
  }
  for (const [id, factory] of modules) factories.set(id, factory);
  for (const id of edited) records.delete(id);
  try {
    for (const id of edited) {
      require(id);
      const why = cannotRefresh(id, records.get(id));
      if (why) return reload(why);
    }
  } catch (error) {
    return reload('the new code threw while it ran: ' + String((error && error.message) || error));
  }
  let result;
  try {
    result = Refresh.performReactRefresh();
  } catch (error) {
    return reload('React could not refresh the components: ' + String((error && error.message) || error));
  }
  // A memo or forwardRef and the function inside it are one name.
  const names = (families) => (families ? Array.from(new Set(Array.from(families, familyName))) : []);
  return JSON.stringify({ refreshed: names(result && result.updatedFamilies), remounted: names(result && result.staleFamilies) });
}

globalThis.__fernwickDev = { share, shared: sharedModule, define, require, register, sign, start, update };
