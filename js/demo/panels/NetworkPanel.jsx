// The network at work: a fetch of a URL the person types (status, headers, the body's size with
// a progress bar while its stream is read, its first bytes, the time taken), a WebSocket echo with
// the log of its events, and the application's cookie jar. Failures show as the TypeError the
// network gave, message included.
import { useEffect, useRef, useState } from 'react';
import { View, Text, TextInput, Button, ProgressBar, namedStyles } from 'fernwick';
import { Card } from '../Card.jsx';
import { useTheme } from '../theme.js';

const firstBytesShown = 160;
const logKept = 40;

function describeError(error) {
  if (error && typeof error === 'object' && error.message !== undefined) {
    const cause = error.cause && error.cause.code ? ` [${error.cause.code}]` : '';
    return `${error.name || 'Error'}: ${error.message}${cause}`;
  }
  return String(error);
}

function bytes(count) {
  return count.toLocaleString('en-US') + (count === 1 ? ' byte' : ' bytes');
}

// The first bytes as one line a person can read: control characters shown as dots.
function printable(data) {
  const text = new TextDecoder('utf-8').decode(data);
  return text.replace(/[\u0000-\u001f\u007f\ufffd]/g, '·');
}

function Field({ label, value, onChange, onSubmit }) {
  const theme = useTheme();
  return (
    <View style={styles.field}>
      <Text style={[styles.label, { color: theme.muted }]}>{label}</Text>
      <TextInput aria-label={label} style={styles.input} value={value} onChange={(e) => onChange(e.value)}
        onSubmit={onSubmit} />
    </View>
  );
}

function Line({ children, error = false, muted = false }) {
  const theme = useTheme();
  const color = error ? theme.error : muted ? theme.muted : theme.result;
  return <Text selectable style={[styles.line, { color }]}>{children}</Text>;
}

function FetchCard() {
  const [url, setUrl] = useState('https://example.com/');
  const [state, setState] = useState(null);
  const controller = useRef(null);
  useEffect(() => () => controller.current && controller.current.abort(), []);

  async function run() {
    if (controller.current) controller.current.abort();
    const own = new AbortController();
    controller.current = own;
    const started = performance.now();
    const elapsed = () => Math.round(performance.now() - started);
    setState({ running: true });
    try {
      const response = await fetch(url.trim(), { signal: own.signal });
      // The declared length drives the progress bar; a body decoded from gzip may run past it.
      const total = Number(response.headers.get('content-length')) || 0;
      const head = {
        status: `${response.status} ${response.statusText}`.trim(),
        url: response.url,
        redirected: response.redirected,
        headers: [...response.headers],
      };
      let received = 0;
      let first = new Uint8Array(0);
      let shown = 0;
      setState({ running: true, ...head, received, total });
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          if (first.length < firstBytesShown) {
            const joined = new Uint8Array(Math.min(firstBytesShown, first.length + value.length));
            joined.set(first);
            joined.set(value.subarray(0, joined.length - first.length), first.length);
            first = joined;
          }
          received += value.byteLength;
          // A state update (a render) at most every 50 ms, however small the pieces.
          if (performance.now() - shown > 50) {
            shown = performance.now();
            setState({ running: true, ...head, received, total });
          }
        }
      }
      if (controller.current === own) setState({ ...head, received, total, first: printable(first), ms: elapsed() });
    } catch (error) {
      if (controller.current === own) setState({ error: describeError(error), ms: elapsed() });
    }
  }

  function abort() {
    if (controller.current) controller.current.abort();
  }

  const progress = state && state.total > 0 ? Math.min(1, state.received / state.total) : 0;
  return (
    <Card titleSize={14} title="fetch">
      <Field label="URL" value={url} onChange={setUrl} onSubmit={run} />
      <View style={styles.buttons}>
        <Button title="Fetch" onClick={run} />
        <Button title="Abort" onClick={abort} disabled={!(state && state.running)} />
      </View>
      {state && state.running && (
        <ProgressBar aria-label="Body read" style={styles.progress}
          value={progress} indeterminate={!(state.total > 0 && state.received <= state.total)} />
      )}
      {state && state.error && <Line error>Fetch failed after {state.ms} ms: {state.error}</Line>}
      {state && state.status && <Line>Status: {state.status}{state.redirected ? ` (redirected to ${state.url})` : ''}</Line>}
      {state && state.status && (
        <Line>
          Body: {state.running ? `${bytes(state.received)}${state.total ? ' of ' + bytes(state.total) : ''} so far`
            : `${bytes(state.received)} in ${state.ms} ms`}
        </Line>
      )}
      {state && state.headers && state.headers.map(([name, value], index) => (
        <Line key={index} muted>{name}: {value}</Line>
      ))}
      {state && state.first !== undefined && <Line muted>First bytes: {state.first || '(none)'}</Line>}
    </Card>
  );
}

function WebSocketCard() {
  const [url, setUrl] = useState('wss://echo.websocket.org/');
  const [message, setMessage] = useState('Hello from Fernwick');
  const [log, setLog] = useState([]);
  const [readyState, setReadyState] = useState(3);
  const socket = useRef(null);
  const counter = useRef(0);
  useEffect(() => () => socket.current && socket.current.close(), []);

  function note(text, error = false) {
    counter.current += 1;
    const entry = { key: counter.current, text, error };
    setLog((entries) => [...entries, entry].slice(-logKept));
  }

  function connect() {
    if (socket.current) socket.current.close();
    let ws;
    try {
      ws = new WebSocket(url.trim());
    } catch (error) {
      note('WebSocket: ' + describeError(error), true);
      return;
    }
    socket.current = ws;
    ws.binaryType = 'arraybuffer';
    setReadyState(ws.readyState);
    note(`connecting to ${ws.url}`);
    ws.onopen = () => {
      setReadyState(ws.readyState);
      note(`open${ws.protocol ? ` (protocol ${ws.protocol})` : ''}`);
    };
    ws.onmessage = (event) => {
      const data = typeof event.data === 'string' ? event.data : `${event.data.byteLength} binary bytes`;
      note(`message: ${data}`);
    };
    ws.onerror = () => note('error: the connection failed or was dropped', true);
    ws.onclose = (event) => {
      if (socket.current === ws) setReadyState(3);
      note(`close ${event.code}${event.reason ? ` "${event.reason}"` : ''}, ${event.wasClean ? 'clean' : 'not clean'}`,
        !event.wasClean);
    };
  }

  function send() {
    const ws = socket.current;
    try {
      if (!ws) throw new TypeError('Not connected');
      ws.send(message);
      note(`sent: ${message}`);
    } catch (error) {
      note('send: ' + describeError(error), true);
    }
  }

  function close() {
    if (socket.current) socket.current.close(1000, 'closed by the demo');
  }

  return (
    <Card titleSize={14} title="WebSocket echo">
      <Field label="WebSocket URL" value={url} onChange={setUrl} onSubmit={connect} />
      <Field label="Message" value={message} onChange={setMessage} onSubmit={send} />
      <View style={styles.buttons}>
        <Button title="Connect" onClick={connect} />
        <Button title="Send" onClick={send} disabled={readyState !== 1} />
        <Button title="Close" onClick={close} disabled={readyState !== 1} />
        <Button title="Clear the log" onClick={() => setLog([])} />
      </View>
      {log.length === 0 && <Line muted>No events yet.</Line>}
      {log.map((entry) => (
        <Line key={entry.key} error={entry.error}>WebSocket {entry.text}</Line>
      ))}
    </Card>
  );
}

// The jar is the network's own: a response's Set-Cookie goes in, and the next request to the
// same site carries it (cookies with an expiry outlive a restart).
function CookieCard() {
  const [storeUrl, setStoreUrl] = useState('https://httpbin.org/cookies/set?flavour=fernwick');
  const [echoUrl, setEchoUrl] = useState('https://httpbin.org/cookies');
  const [stored, setStored] = useState(null);
  const [sent, setSent] = useState(null);

  async function store() {
    setStored({ text: '…' });
    try {
      // Manual redirects: the answer that sets the cookie is shown, not the page it points to.
      const response = await fetch(storeUrl.trim(), { credentials: 'include', redirect: 'manual' });
      const cookies = response.headers.getSetCookie();
      if (response.body) await response.body.cancel(); // the body is not shown: let it go
      setStored({ text: `${response.status}, ` + (cookies.length ? `Set-Cookie: ${cookies.join(' | ')}` : 'no Set-Cookie') });
    } catch (error) {
      setStored({ text: describeError(error), error: true });
    }
  }

  async function echo() {
    setSent({ text: '…' });
    try {
      const response = await fetch(echoUrl.trim(), { credentials: 'include' });
      const text = (await response.text()).replace(/\s+/g, ' ').trim();
      setSent({ text: `${response.status}, the server saw: ${text.slice(0, 300) || '(nothing)'}` });
    } catch (error) {
      setSent({ text: describeError(error), error: true });
    }
  }

  return (
    <Card titleSize={14} title="Cookie jar">
      <Line muted>One jar for the application: what a server sets is sent back to it, and cookies with an
        expiry date are still there after a restart.</Line>
      <Field label="URL that sets a cookie" value={storeUrl} onChange={setStoreUrl} onSubmit={store} />
      <Field label="URL that shows the cookies sent" value={echoUrl} onChange={setEchoUrl} onSubmit={echo} />
      <View style={styles.buttons}>
        <Button title="Store a cookie" onClick={store} />
        <Button title="Show the cookies sent" onClick={echo} />
      </View>
      {stored && <Line error={stored.error}>Stored: {stored.text}</Line>}
      {sent && <Line error={sent.error}>Sent: {sent.text}</Line>}
    </Card>
  );
}

export function NetworkPanel() {
  if (typeof fetch !== 'function') return <Line error>This build has no network.</Line>;
  return (
    <View style={styles.panel}>
      <FetchCard />
      <WebSocketCard />
      <CookieCard />
    </View>
  );
}

const styles = namedStyles({
  panel: { gap: 12 },
  field: { flexDirection: 'row', alignItems: 'center', gap: 12 },
  label: { width: 220, fontSize: 13 },
  input: { flex: 1, minWidth: 120 },
  buttons: { flexDirection: 'row', flexWrap: 'wrap', gap: 8 },
  progress: { height: 8 },
  line: { fontSize: 12 },
});
