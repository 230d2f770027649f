// FormData (XMLHttpRequest standard) without a form element: an ordered list of name and value
// entries, each value a string or a File. Small enough that a package would add more than it saves.
import { File, isBlob } from './blob.js';
import { definePairIterable } from './webidl.js';

const entriesOf = new WeakMap();

function own(formData) {
  const entries = entriesOf.get(formData);
  if (!entries) throw new TypeError('Illegal invocation');
  return entries;
}

function makeEntry(method, args) {
  if (args.length < 2) throw new TypeError(`Failed to execute '${method}' on 'FormData': 2 arguments required, but only ${args.length} present.`);
  const name = String(args[0]);
  let value = args[1];
  if (isBlob(value)) {
    const filename = args.length > 2 && args[2] !== undefined ? String(args[2]) : value instanceof File ? value.name : 'blob';
    if (!(value instanceof File) || args.length > 2) {
      value = new File([value], filename, { type: value.type, lastModified: value instanceof File ? value.lastModified : undefined });
    }
  } else {
    if (args.length > 2) throw new TypeError(`Failed to execute '${method}' on 'FormData': parameter 2 is not of type 'Blob'.`);
    value = String(value);
  }
  return [name, value];
}

export class FormData {
  constructor(form = undefined) {
    if (form !== undefined) throw new TypeError("Failed to construct 'FormData': there is no HTML form to read here.");
    entriesOf.set(this, []);
  }
  append(name, value, filename) {
    own(this).push(makeEntry('append', arguments));
  }
  set(name, value, filename) {
    const entries = own(this);
    const entry = makeEntry('set', arguments);
    const first = entries.findIndex((e) => e[0] === entry[0]);
    if (first < 0) {
      entries.push(entry);
      return;
    }
    entries[first] = entry;
    for (let i = entries.length - 1; i > first; i--) if (entries[i][0] === entry[0]) entries.splice(i, 1);
  }
  delete(name) {
    const entries = own(this);
    const key = String(name);
    for (let i = entries.length - 1; i >= 0; i--) if (entries[i][0] === key) entries.splice(i, 1);
  }
  get(name) {
    const key = String(name);
    const found = own(this).find((e) => e[0] === key);
    return found ? found[1] : null;
  }
  getAll(name) {
    const key = String(name);
    return own(this).filter((e) => e[0] === key).map((e) => e[1]);
  }
  has(name) {
    const key = String(name);
    return own(this).some((e) => e[0] === key);
  }
  get [Symbol.toStringTag]() { return 'FormData'; }
}

definePairIterable(FormData, 'FormData', own);

globalThis.FormData = FormData;
