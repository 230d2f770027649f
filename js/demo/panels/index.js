// The demo's module panels, in the order the sidebar lists them. A panel is data:
//
//   export default {
//     title: 'Device identifier',          // the sidebar entry and the heading
//     inputs: [                            // optional text fields, by name
//       { name: 'email', label: 'E-mail', value: 'ada@example.com' },
//     ],
//     actions: [                           // one button each
//       { label: 'DeviceID()', run: (inputs) => modules.RNDevice.DeviceID() },
//     ],
//   };
//
// `run` receives the fields' current texts by name and returns a value or a promise; the panel
// shows what the promise resolves with, or the error's code and message when it rejects.
import upload from './upload.js';
import desktop from './desktop.js';
import biometrics from './biometrics.js';
import keyValue from './keyValue.js';
import database from './database.js';

export default [upload, desktop, biometrics, keyValue, database];
