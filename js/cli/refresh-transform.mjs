// What `fernwick dev` adds to each of the app's own files so that an edit to a component can be
// swapped into the running app with its state (js/lib/dev-runtime.js): one line at the end of
// the file that registers the components it declares at its top level and signs each component
// and hook with the hooks it calls, in order. A component whose hooks changed between two
// versions is mounted afresh; one whose hooks stayed keeps its state.
//
// The file is read with TypeScript's parser (the tool's TypeScript, also used for the type
// check): the text itself is left as it is and only a line is appended, so esbuild's source map
// of the file stays exact and no second compiler runs on the code.
import { createRequire } from 'node:module';

let typescript = null;
function ts() {
  typescript ||= createRequire(import.meta.url)('typescript');
  return typescript;
}

// React's own hooks: their identity never changes, so they are part of the key and not looked up.
const builtinHooks = new Set([
  'use', 'useState', 'useReducer', 'useEffect', 'useLayoutEffect', 'useInsertionEffect', 'useMemo', 'useCallback',
  'useRef', 'useContext', 'useImperativeHandle', 'useDebugValue', 'useId', 'useDeferredValue', 'useTransition',
  'useSyncExternalStore', 'useActionState', 'useOptimistic', 'useEffectEvent',
]);
// The hooks whose first argument is the initial state: a new initial value mounts afresh.
const stateHooks = new Set(['useState', 'useReducer']);

const isComponentName = (name) => /^[A-Z]/.test(name);
const isHookName = (name) => name === 'use' || /^use[A-Z0-9]/.test(name);

function scriptKind(fileName) {
  const kind = ts().ScriptKind;
  if (/\.tsx$/.test(fileName)) return kind.TSX;
  if (/\.[cm]?ts$/.test(fileName)) return kind.TS;
  return kind.JSX; // .js and .jsx may both hold JSX
}

function isFunctionLike(node) {
  const t = ts();
  return t.isArrowFunction(node) || t.isFunctionExpression(node) || t.isFunctionDeclaration(node);
}

// The hook a call calls, as written ("useState", "React.useState"), and its last name; null for
// any other call.
function hookCallee(call) {
  const t = ts();
  const callee = call.expression;
  if (t.isIdentifier(callee) && isHookName(callee.text)) return { text: callee.text, name: callee.text };
  if (t.isPropertyAccessExpression(callee) && t.isIdentifier(callee.name) && isHookName(callee.name.text)) {
    // Only plain paths (React.useState, store.useItems): anything else is not a stable reference.
    let object = callee.expression;
    while (t.isPropertyAccessExpression(object)) object = object.expression;
    if (t.isIdentifier(object)) return { text: callee.getText(), name: callee.name.text };
  }
  return null;
}

// The hooks a function calls in its own body (not in functions declared inside it), in order:
// its signature's key and the custom hooks the key depends on.
function signatureOf(fn, source) {
  const t = ts();
  const parts = [];
  const custom = [];
  let forceReset = false;
  const visit = (node) => {
    if (node !== fn.body && (isFunctionLike(node) || t.isClassLike(node) || t.isMethodDeclaration(node) || t.isAccessor(node))) return;
    if (t.isCallExpression(node)) {
      const hook = hookCallee(node);
      if (hook) {
        const declared = t.isVariableDeclaration(node.parent) && node.parent.initializer === node
          ? node.parent.name.getText(source) : '';
        const initial = stateHooks.has(hook.name) && node.arguments.length ? '(' + node.arguments[0].getText(source) + ')' : '';
        parts.push(hook.name + '{' + declared + initial + '}');
        if (!builtinHooks.has(hook.name)) {
          if (hook.text.includes('.') || /^[A-Za-z_$][\w$]*$/.test(hook.text)) custom.push(hook.text);
          else forceReset = true;
        }
      }
    }
    t.forEachChild(node, visit);
  };
  if (fn.body) visit(fn.body);
  if (!parts.length) return null;
  return { key: parts.join('\n'), custom, forceReset };
}

// The function that a top-level declaration's value is, looking through calls such as
// memo(function …) and forwardRef((props, ref) => …); with `wrapped` when it is inside one.
function componentFunction(node) {
  const t = ts();
  if (!node) return null;
  if (t.isParenthesizedExpression(node) || t.isAsExpression(node) || t.isSatisfiesExpression(node)) return componentFunction(node.expression);
  if (t.isArrowFunction(node) || t.isFunctionExpression(node)) return { fn: node, wrapped: false };
  if (t.isCallExpression(node) && node.arguments.length) {
    const first = node.arguments[0];
    const inner = componentFunction(first);
    if (inner) return { fn: inner.fn, wrapped: true };
    if (t.isIdentifier(first) && isComponentName(first.text)) return { fn: null, wrapped: true };
  }
  return null;
}

// The line to append to the file, or '' when it declares no component and no hook.
export function refreshFooter(text, fileName) {
  const t = ts();
  const source = t.createSourceFile(fileName, text, t.ScriptTarget.Latest, true, scriptKind(fileName));
  const calls = [];
  const declare = (name, fn, isClass) => {
    const component = isComponentName(name);
    if (!component && !isHookName(name)) return;
    const signature = fn ? signatureOf(fn, source) : null;
    if (signature) {
      const hooks = signature.custom.length ? `, function () { return [${signature.custom.join(', ')}]; }` : '';
      calls.push(`__fernwickDev.sign(${name}, ${JSON.stringify(signature.key)}, ${signature.forceReset}${hooks});`);
    }
    if (component || isClass) calls.push(`__fernwickDev.register(${name}, ${JSON.stringify(name)});`);
  };
  for (const statement of source.statements) {
    if (t.isFunctionDeclaration(statement) && statement.name && statement.body) {
      declare(statement.name.text, statement, false);
    } else if (t.isClassDeclaration(statement) && statement.name && isComponentName(statement.name.text)) {
      declare(statement.name.text, null, true);
    } else if (t.isVariableStatement(statement) && !(statement.modifiers || []).some((m) => m.kind === t.SyntaxKind.DeclareKeyword)) {
      for (const declaration of statement.declarationList.declarations) {
        if (!t.isIdentifier(declaration.name)) continue;
        const found = componentFunction(declaration.initializer);
        if (found && (!found.wrapped || isComponentName(declaration.name.text))) declare(declaration.name.text, found.fn, false);
      }
    }
  }
  if (!calls.length) return '';
  // On a line of its own: the file may end in a line comment.
  return '\n;' + calls.join(' ') + '\n';
}
