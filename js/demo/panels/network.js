// The network: fetch a typed address and show its status, headers, first bytes and the time it
// took, with a progress bar while a large body arrives; and a WebSocket echo against a typed
// address.
(function () {
  var h = Fernwick.h;
  var View = Fernwick.View;
  var Text = Fernwick.Text;
  var Button = Fernwick.Button;
  var TextInput = Fernwick.TextInput;
  var barWidth = 400;

  function hex(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i++) parts.push((bytes[i] < 16 ? '0' : '') + bytes[i].toString(16));
    return parts.join(' ');
  }

  function printable(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i++) text += bytes[i] >= 32 && bytes[i] < 127 ? String.fromCharCode(bytes[i]) : '.';
    return text;
  }

  function megabytes(n) {
    return (n / 1048576).toFixed(1) + ' MB';
  }

  function NetworkPanel(props) {
    var styles = props.styles;
    var urlState = Fernwick.useState('https://example.com/');
    var url = urlState[0];
    var setUrl = urlState[1];
    var fetchState = Fernwick.useState(null);
    var result = fetchState[0];
    var setResult = fetchState[1];
    var progressState = Fernwick.useState(null);
    var progress = progressState[0];
    var setProgress = progressState[1];
    var controllerRef = Fernwick.useRef(null);
    var wsUrlState = Fernwick.useState('wss://echo.websocket.org/');
    var wsUrl = wsUrlState[0];
    var setWsUrl = wsUrlState[1];
    var messageState = Fernwick.useState('hello from Fernwick');
    var message = messageState[0];
    var setMessage = messageState[1];
    var echoState = Fernwick.useState(null);
    var echo = echoState[0];
    var setEcho = echoState[1];

    function runFetch() {
      if (controllerRef.current) controllerRef.current.abort();
      var controller = new AbortController();
      controllerRef.current = controller;
      var start = performance.now();
      setResult({ pending: true });
      setProgress(null);
      fetch(url, { signal: controller.signal }).then(async function (response) {
        var headers = [];
        response.headers.forEach(function (value, name) { headers.push(name + ': ' + value); });
        var total = Number(response.headers.get('content-length')) || 0;
        var first = new Uint8Array(0);
        var received = 0;
        var lastShown = 0;
        if (response.body) {
          var reader = response.body.getReader();
          for (;;) {
            var piece = await reader.read();
            if (piece.done) break;
            if (first.length < 64) first = piece.value.slice(0, 64);
            received += piece.value.byteLength;
            var now = performance.now();
            if (now - lastShown > 100) {
              lastShown = now;
              setProgress({ received: received, total: total });
            }
          }
        }
        setProgress({ received: received, total: total, done: true });
        setResult({
          status: response.status + ' ' + response.statusText + (response.redirected ? ' (redirected to ' + response.url + ')' : ''),
          headers: headers,
          first: first,
          size: received,
          ms: performance.now() - start,
        });
      }).catch(function (error) {
        setResult({ error: error.name + ': ' + error.message, ms: performance.now() - start });
      });
    }

    function runEcho() {
      var start = performance.now();
      setEcho({ text: 'connecting…' });
      var socket;
      try {
        socket = new WebSocket(wsUrl);
      } catch (error) {
        setEcho({ error: true, text: error.name + ': ' + error.message });
        return;
      }
      var got = [];
      socket.onopen = function () {
        socket.send(message);
      };
      socket.onmessage = function (event) {
        got.push(typeof event.data === 'string' ? event.data : '(binary)');
        // Some echo servers greet first: wait for our own text.
        if (event.data === message) {
          setEcho({ text: 'echoed "' + event.data + '" in ' + (performance.now() - start).toFixed(0) + ' ms (protocol "' + socket.protocol + '")' });
          socket.close(1000, 'done');
        }
      };
      socket.onclose = function (event) {
        if (got.indexOf(message) < 0) setEcho({ error: true, text: 'closed with ' + event.code + (event.reason ? ' "' + event.reason + '"' : '') + (event.wasClean ? '' : ' (the connection failed)') });
      };
    }

    var fraction = progress && progress.total ? Math.min(1, progress.received / progress.total) : progress && progress.done ? 1 : 0;
    return h(View, { style: { gap: 6 } },
      h(View, { style: styles.row },
        h(Text, { style: { width: 160 } }, 'Address'),
        h(TextInput, { style: { flex: 1 }, value: url, onChangeText: setUrl, onSubmitEditing: runFetch, testID: 'netUrl' })),
      h(View, { style: styles.row },
        h(Button, { title: 'fetch(address)', onPress: runFetch, testID: 'netFetch' }),
        h(Button, { title: 'Stop', onPress: function () { if (controllerRef.current) controllerRef.current.abort(); } })),
      progress ? h(View, { style: styles.row },
        h(View, { style: { width: barWidth, height: 12, backgroundColor: '#dddddd' } },
          h(View, { style: { width: Math.round(barWidth * fraction), height: 12, backgroundColor: '#1a4d8f' } })),
        h(Text, { style: styles.result }, megabytes(progress.received) + (progress.total ? ' of ' + megabytes(progress.total) : ''))) : null,
      result && result.pending ? h(Text, { style: styles.result }, 'fetching…') : null,
      result && result.error ? h(Text, { style: styles.error, testID: 'netError' }, result.error + ' (' + result.ms.toFixed(0) + ' ms)') : null,
      result && result.status ? h(View, { style: { gap: 2 } },
        h(Text, { style: styles.result, testID: 'netStatus' }, result.status + ' · ' + result.size + ' bytes in ' + result.ms.toFixed(0) + ' ms'),
        result.headers.slice(0, 12).map(function (line, i) { return h(Text, { key: 'h' + i, style: { fontSize: 11 } }, line); }),
        h(Text, { style: { fontSize: 11 } }, 'First bytes: ' + hex(result.first.slice(0, 24))),
        h(Text, { style: { fontSize: 11 } }, '  as text: ' + printable(result.first))) : null,
      h(View, { style: styles.row },
        h(Text, { style: { width: 160 } }, 'WebSocket address'),
        h(TextInput, { style: { flex: 1 }, value: wsUrl, onChangeText: setWsUrl, testID: 'netWsUrl' })),
      h(View, { style: styles.row },
        h(Text, { style: { width: 160 } }, 'Message'),
        h(TextInput, { style: { flex: 1 }, value: message, onChangeText: setMessage })),
      h(View, { style: styles.row }, h(Button, { title: 'WebSocket echo', onPress: runEcho, testID: 'netEcho' })),
      echo ? h(Text, { style: echo.error ? styles.error : styles.result, testID: 'netEchoResult' }, echo.text) : null);
  }

  Demo.addPanel({ title: 'Network', component: NetworkPanel });
})();
