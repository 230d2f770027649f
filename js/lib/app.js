// The root of an app: mount, the roots the host starts, and the shell around the mounted
// component that shows errors nothing else caught (message and stack) in the window instead of
// losing them.
import React from 'react';
import { createRoot } from './renderer.js';
import { describeError, mapStack, reportUncaught, uncaughtErrors } from './renderer/errors.js';
import { askDesktop, clipboard } from './services.js';

const h = React.createElement;

const styles = {
  // minHeight/minWidth 0: the app fills the window however tall its content is (a flex item's
  // automatic minimum would otherwise be its content's size).
  shell: { flex: 1, minHeight: 0, minWidth: 0 },
  screen: { position: 'absolute', top: 0, right: 0, bottom: 0, left: 0, backgroundColor: '#7f1d1d', padding: 24, gap: 12 },
  title: { color: '#ffffff', fontSize: 22, fontWeight: 'bold' },
  where: { color: '#fecaca', fontSize: 13 },
  message: { color: '#ffffff', fontSize: 16 },
  stackBox: { flex: 1, backgroundColor: '#450a0a', borderRadius: 4 },
  stack: { color: '#fee2e2', fontFamily: 'monospace', fontSize: 12, padding: 8 },
  buttons: { flexDirection: 'row', gap: 8 },
  // The screen the people who use a released app see: calm, plain words, no stack.
  plain: { position: 'absolute', top: 0, right: 0, bottom: 0, left: 0, backgroundColor: '#f4f4f5',
    alignItems: 'center', justifyContent: 'center', padding: 24 },
  plainBox: { maxWidth: 440, gap: 12 },
  plainTitle: { color: '#18181b', fontSize: 20, fontWeight: 'bold' },
  plainText: { color: '#3f3f46', fontSize: 14 },
  plainNote: { color: '#52525b', fontSize: 12 },
};

// Whether the bundle is a release build (`fernwick build --release` sets NODE_ENV).
function releaseBuild() {
  return process.env.NODE_ENV === 'production';
}

// What "Copy details" puts on the clipboard: enough for the app's author to find the fault.
function errorDetails(error) {
  return [
    'Uncaught error in ' + error.where + ': ' + (error.name && error.name !== 'Error' ? error.name + ': ' : '') + error.message,
    error.stack,
    error.componentStack ? 'Components:' + error.componentStack : '',
  ].filter(Boolean).join('\n\n');
}

// The development screen: the message, where it happened and the stack mapped to the author's
// files. Made of host views only, so that it shows even when the app's own components are what
// fails.
function DeveloperErrorScreen({ error, actions }) {
  const details = [error.stack, error.componentStack ? 'Components:' + error.componentStack : '']
    .filter(Boolean).join('\n\n');
  return h('View', { style: styles.screen, testId: 'fernwick-error-screen' },
    h('Text', { style: styles.title }, 'Something went wrong'),
    h('Text', { style: styles.where }, 'Uncaught error in ' + error.where),
    h('Text', { style: styles.message, selectable: true, testId: 'fernwick-error-message' }, error.message),
    h('ScrollView', { style: styles.stackBox },
      h('Text', { style: styles.stack, selectable: true }, details || '(no stack)')),
    h('View', { style: styles.buttons },
      actions.map((action) => h('Button', { key: action.title, title: action.title, onClick: action.run }))));
}

// The released app's screen: what happened in a sentence, Restart, and Copy details for a
// report; the details themselves stay off the screen.
function PlainErrorScreen({ error, actions }) {
  const [copied, setCopied] = React.useState(null);
  const copy = () => clipboard.writeText(errorDetails(error)).then(() => setCopied('The details are on the clipboard.'),
    () => setCopied('The details could not be copied; they are in the log.'));
  return h('View', { style: styles.plain, testId: 'fernwick-error-screen' },
    h('View', { style: styles.plainBox },
      h('Text', { style: styles.plainTitle, role: 'heading' }, 'Something went wrong'),
      h('Text', { style: styles.plainText, testId: 'fernwick-error-message' },
        'The app ran into a problem it could not handle. Restart it to carry on: what it has saved is kept.'),
      h('View', { style: styles.buttons },
        actions.map((action) => h('Button', { key: action.title, title: action.title, onClick: action.run })),
        h('Button', { title: 'Copy details', onClick: copy })),
      copied ? h('Text', { style: styles.plainNote }, copied) : null));
}

function ErrorScreen(props) {
  return h(releaseBuild() ? PlainErrorScreen : DeveloperErrorScreen, props);
}

// The last root the host ran, which Restart runs afresh.
let lastRun = null;
function restart() {
  if (lastRun) roots.run(lastRun.name, lastRun.parameters);
}

// Catches what the app's own boundaries let through while rendering. "Try again" renders the app
// afresh; when that render succeeds the app is back.
class RootBoundary extends React.Component {
  constructor(props) {
    super(props);
    this.state = { error: null, attempt: 0 };
  }
  static getDerivedStateFromError(error) {
    return { error: Object.assign(describeError(error), { where: 'rendering', componentStack: '' }) };
  }
  componentDidCatch(error, info) {
    if (this.state.error && info && info.componentStack) {
      const componentStack = mapStack(info.componentStack);
      this.setState((state) => ({ error: Object.assign({}, state.error, { componentStack }) }));
    }
  }
  get showsUncaught() {
    return true;
  }
  render() {
    if (this.state.error) {
      // In development "Try again" renders the app again, keeping what lies above the failed
      // part; a released app's Restart starts it afresh, as a new start would.
      const again = releaseBuild()
        ? { title: 'Restart', run: restart }
        : { title: 'Try again', run: () => this.setState((state) => ({ error: null, attempt: state.attempt + 1 })) };
      return h(ErrorScreen, { error: this.state.error, actions: [again] });
    }
    return h(React.Fragment, { key: this.state.attempt }, this.props.children);
  }
}

// Errors thrown by event handlers: shown over the app, which keeps its state underneath.
function EventErrors() {
  const error = React.useSyncExternalStore(uncaughtErrors.subscribe, uncaughtErrors.current);
  if (!error) return null;
  const dismiss = { title: releaseBuild() ? 'Carry on' : 'Dismiss', run: () => uncaughtErrors.dismiss() };
  return h(ErrorScreen, { error, actions: releaseBuild() ? [{ title: 'Restart', run: restart }, dismiss] : [dismiss] });
}

function Shell({ component, initialProps }) {
  return h('View', { style: styles.shell },
    h(RootBoundary, null, h(component, initialProps)),
    h(EventErrors));
}

const components = new Map();
let running = null;

// Names the root component of an app; the host runs the one named "Fernwick".
//   mount('Fernwick', App);
export function mount(name, component) {
  components.set(name, component);
  return name;
}

// The roots the host starts: `run` is called by the host once the bundle has run and renders the
// component mounted under the name into the window, the first frame before it returns. Running
// again replaces what runs.
export const roots = {
  mount,
  names: () => Array.from(components.keys()),
  run(name, parameters) {
    const component = components.get(name);
    if (!component) {
      console.error('No root component is mounted under the name "' + name + '"');
      return;
    }
    askDesktop();
    lastRun = { name, parameters };
    if (running) running.unmount();
    uncaughtErrors.dismiss();
    running = createRoot();
    try {
      running.render(h(Shell, { component, initialProps: (parameters && parameters.initialProps) || {} }));
    } catch (error) {
      reportUncaught(error, 'starting the app');
    }
  },
  unmount() {
    if (running) running.unmount();
    running = null;
  },
};

globalThis.roots = roots;
