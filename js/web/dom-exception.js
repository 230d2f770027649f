// DOMException: the error type the web platform's APIs throw (AbortError, TimeoutError,
// InvalidCharacterError, DataCloneError, ...). Written here because it is a short fixed table and
// the npm packages that provided it are retired in favour of the engines' own, which ours lacks.
const legacyCodes = {
  IndexSizeError: 1, HierarchyRequestError: 3, WrongDocumentError: 4, InvalidCharacterError: 5,
  NoModificationAllowedError: 7, NotFoundError: 8, NotSupportedError: 9, InvalidStateError: 11,
  SyntaxError: 12, InvalidModificationError: 13, NamespaceError: 14, InvalidAccessError: 15,
  TypeMismatchError: 17, SecurityError: 18, NetworkError: 19, AbortError: 20, URLMismatchError: 21,
  QuotaExceededError: 22, TimeoutError: 23, InvalidNodeTypeError: 24, DataCloneError: 25,
};

const state = new WeakMap();

export class DOMException extends Error {
  constructor(message = '', name = 'Error') {
    super(String(message));
    state.set(this, { name: String(name) });
  }
  get name() {
    const own = state.get(this);
    if (!own) throw new TypeError('Illegal invocation');
    return own.name;
  }
  get code() {
    const own = state.get(this);
    if (!own) throw new TypeError('Illegal invocation');
    return legacyCodes[own.name] || 0;
  }
  get [Symbol.toStringTag]() {
    return 'DOMException';
  }
}
const constantNames = {
  INDEX_SIZE_ERR: 1, DOMSTRING_SIZE_ERR: 2, HIERARCHY_REQUEST_ERR: 3, WRONG_DOCUMENT_ERR: 4,
  INVALID_CHARACTER_ERR: 5, NO_DATA_ALLOWED_ERR: 6, NO_MODIFICATION_ALLOWED_ERR: 7, NOT_FOUND_ERR: 8,
  NOT_SUPPORTED_ERR: 9, INUSE_ATTRIBUTE_ERR: 10, INVALID_STATE_ERR: 11, SYNTAX_ERR: 12,
  INVALID_MODIFICATION_ERR: 13, NAMESPACE_ERR: 14, INVALID_ACCESS_ERR: 15, VALIDATION_ERR: 16,
  TYPE_MISMATCH_ERR: 17, SECURITY_ERR: 18, NETWORK_ERR: 19, ABORT_ERR: 20, URL_MISMATCH_ERR: 21,
  QUOTA_EXCEEDED_ERR: 22, TIMEOUT_ERR: 23, INVALID_NODE_TYPE_ERR: 24, DATA_CLONE_ERR: 25,
};
// Attributes, as Web IDL defines them, are enumerable accessors of the prototype.
for (const key of ['name', 'code']) Object.defineProperty(DOMException.prototype, key, { enumerable: true });
for (const [key, value] of Object.entries(constantNames)) {
  Object.defineProperty(DOMException, key, { value, enumerable: true });
  Object.defineProperty(DOMException.prototype, key, { value, enumerable: true });
}

// Whether `value` is a DOMException made here (its internal slots, not its prototype).
export function isDOMException(value) {
  return state.has(value);
}

globalThis.DOMException = DOMException;
