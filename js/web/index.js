// The web platform's standard globals, each file installing its own, in this order: those that
// others use while they load come first.
import './dom-exception.js';
import './encoding.js';
import './performance.js';
import './events.js';
import './streams.js';
import './blob.js';
import './form-data.js';
import './url.js';
import './base64.js';
import './crypto.js';
import './structured-clone.js';
import './scheduling.js';
import './messaging.js';
import './navigator.js';
