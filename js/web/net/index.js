// The network globals: fetch with Headers, Request and Response, XMLHttpRequest, WebSocket.
import './fetch.js';
import './xhr.js';
import './websocket.js';
