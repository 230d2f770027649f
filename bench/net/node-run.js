// Runs bench.js under Node, with the WebSocket client of the `ws` package (Node 20 has no
// WebSocket of its own without a flag) and fetch held to six connections a host, as ours is, by
// an agent of the `undici` package (the library of Node's own fetch):
//   node node-run.js MODE URL [COUNT]
globalThis.WebSocket = require('ws');
const { Agent, setGlobalDispatcher } = require('undici');
setGlobalDispatcher(new Agent({ connections: 6 }));
require('./bench.js');
