// The demo's panel list. Each file in demo/panels/ adds one panel:
//
//   Demo.addPanel({
//     title: 'Device identifier',          // heading shown above the panel
//     inputs: [                            // optional text fields, by name
//       { name: 'email', label: 'E-mail', value: 'ada@example.com' },
//     ],
//     actions: [                           // one button each
//       { label: 'DeviceID()', run: (inputs) => NativeModules.RNDevice.DeviceID() },
//     ],
//   });
//
// `run` receives the fields' current texts by name and returns a value or a promise; the panel
// shows what the promise resolves with, or the error's code and message when it rejects. A panel
// that needs more (live progress) gives `component` instead: a component drawn under its title.
var Demo = (function () {
  var panels = [];
  return {
    addPanel: function (panel) {
      panels.push(panel);
    },
    panels: function () {
      return panels.slice();
    },
  };
})();
