// The root of an app: mount, the roots the host starts, and the shell around the mounted
// component that shows errors nothing else caught (message and stack) in the window instead of
// losing them.
import React from 'react';
import { createRoot } from './renderer.js';
import { describeError, reportUncaught, uncaughtErrors } from './renderer/errors.js';
import { askDesktop } from './services.js';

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
};

// The error screen, made of host views only, so that it shows even when the app's own
// components are what fails.
function ErrorScreen({ error, actions }) {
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
      this.setState((state) => ({ error: Object.assign({}, state.error, { componentStack: info.componentStack }) }));
    }
  }
  get showsUncaught() {
    return true;
  }
  render() {
    if (this.state.error) {
      return h(ErrorScreen, {
        error: this.state.error,
        actions: [{ title: 'Try again', run: () => this.setState((state) => ({ error: null, attempt: state.attempt + 1 })) }],
      });
    }
    return h(React.Fragment, { key: this.state.attempt }, this.props.children);
  }
}

// Errors thrown by event handlers: shown over the app, which keeps its state underneath.
function EventErrors() {
  const error = React.useSyncExternalStore(uncaughtErrors.subscribe, uncaughtErrors.current);
  if (!error) return null;
  return h(ErrorScreen, { error, actions: [{ title: 'Dismiss', run: () => uncaughtErrors.dismiss() }] });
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
