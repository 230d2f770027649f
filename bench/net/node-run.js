// Runs bench.js under Node, with the WebSocket client of the `ws` package (Node 20 has no
// WebSocket of its own without a flag):  node node-run.js MODE URL [COUNT]
globalThis.WebSocket = require('ws');
require('./bench.js');
