// The host's script library: run by every runtime before the bundle. Each file installs its own
// globals; the order below is the order they are installed in.
import './core.js';
// The file: URLs of the images and fonts a bundle imports.
import './assets.js';
// The web platform's globals; later files build on the earlier ones.
import '../web/index.js';
// fetch, XMLHttpRequest and WebSocket, on the network thread.
import '../web/net/index.js';
import './stacks/index.js';
