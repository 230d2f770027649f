// The three network workloads, for our runtime (bench_net) and for Node alike:
//   download URL          reads the whole body piece by piece (after a first HEAD request);
//                         reports {bytes, seconds}
//   gets URL COUNT        COUNT sequential GETs, each body read; reports {count, seconds}
//   concurrent URL COUNT  COUNT GETs started at once, each body read; reports {count, seconds}
//   echo URL COUNT        COUNT WebSocket echo round trips of a 32-byte text; reports {count, seconds}
// Node runs it with the WebSocket class of the `ws` package as globalThis.WebSocket.
const [mode, url, countText] = globalThis.ARGS || process.argv.slice(2);
const count = Number(countText || 0);
const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());
const report = (value) => {
  const text = JSON.stringify(value);
  if (globalThis.__fernwickNative) globalThis.__fernwickNative.report(text);
  else console.log(text);
};

async function download() {
  // The network is made ready with a first request (HEAD); bench_net counts memory from there.
  await fetch(url, { method: 'HEAD' });
  if (globalThis.__fernwickNative) globalThis.__fernwickNative.report('mark');
  const start = now();
  const response = await fetch(url);
  const reader = response.body.getReader();
  let bytes = 0;
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    bytes += value.byteLength;
  }
  return { bytes, seconds: (now() - start) / 1000 };
}

async function gets() {
  for (let i = 0; i < 100; i++) await (await fetch(url)).arrayBuffer();
  const start = now();
  for (let i = 0; i < count; i++) {
    const response = await fetch(url);
    await response.arrayBuffer();
  }
  return { count, seconds: (now() - start) / 1000 };
}

async function concurrent() {
  const all = (n) => Promise.all(Array.from({ length: n }, () => fetch(url).then((response) => response.arrayBuffer())));
  await all(100);
  const start = now();
  await all(count);
  return { count, seconds: (now() - start) / 1000 };
}

function echo() {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url);
    const message = 'x'.repeat(32);
    let left = count + 100;
    let start = 0;
    socket.onerror = () => reject(new Error('WebSocket failed'));
    socket.onopen = () => socket.send(message);
    socket.onmessage = () => {
      left--;
      if (left === count) start = now();
      if (left > 0) return socket.send(message);
      const seconds = (now() - start) / 1000;
      socket.close();
      resolve({ count, seconds });
    };
  });
}

({ download, gets, concurrent, echo })[mode]().then(report, (error) => report({ error: String(error) }));
