// The demo bundle's root component: the application's name, the native modules and methods the
// script sees, and one panel per module (js/demo/panels/) to try them.
(function () {
  var h = Fernwick.h;
  var View = Fernwick.View;
  var Text = Fernwick.Text;
  var Button = Fernwick.Button;
  var TextInput = Fernwick.TextInput;
  var ScrollView = Fernwick.ScrollView;

  var styles = {
    page: { padding: 16, gap: 12 },
    title: { fontSize: 24, fontWeight: 'bold' },
    subtitle: { fontSize: 13, color: '#555555' },
    section: { padding: 12, gap: 6, backgroundColor: '#f4f4f4' },
    heading: { fontSize: 16, fontWeight: 'bold' },
    row: { flexDirection: 'row', gap: 8 },
    result: { fontSize: 12, color: '#1a4d8f' },
    error: { fontSize: 12, color: '#b00020' },
  };

  var maxShown = 600;

  function describe(value) {
    var text;
    if (value === undefined) text = 'undefined';
    else if (typeof value === 'string') text = JSON.stringify(value);
    else {
      try {
        text = JSON.stringify(value);
      } catch (e) {
        text = String(value);
      }
    }
    if (text.length > maxShown) text = text.slice(0, maxShown) + '… (' + text.length + ' characters)';
    return text;
  }

  function ModuleList() {
    var names = Object.keys(NativeModules).sort();
    return h(View, { style: styles.section, testID: 'moduleList' },
      h(Text, { style: styles.heading }, 'Native modules'),
      names.length === 0 ? h(Text, null, 'No native modules are registered.') : null,
      names.map(function (name) {
        var methods = Object.keys(NativeModules[name]).sort();
        return h(Text, { key: name, testID: 'module-' + name }, name + ': ' + methods.join(', '));
      }));
  }

  function Panel(props) {
    var panel = props.panel;
    // A panel may draw its own body (live progress, several results at once).
    if (panel.component) {
      return h(View, { style: styles.section },
        h(Text, { style: styles.heading }, panel.title),
        h(panel.component, { styles: styles, describe: describe }));
    }
    var initialInputs = {};
    (panel.inputs || []).forEach(function (input) {
      initialInputs[input.name] = input.value === undefined ? '' : String(input.value);
    });
    var inputsState = Fernwick.useState(initialInputs);
    var inputs = inputsState[0];
    var setInputs = inputsState[1];
    var outcomeState = Fernwick.useState(null);
    var outcome = outcomeState[0];
    var setOutcome = outcomeState[1];

    function run(action) {
      setOutcome({ pending: true, label: action.label });
      var result;
      try {
        result = Promise.resolve(action.run(Object.assign({}, inputs)));
      } catch (e) {
        result = Promise.reject(e);
      }
      result.then(
        function (value) {
          setOutcome({ label: action.label, text: '→ ' + describe(value) });
        },
        function (error) {
          var code = error && error.code ? error.code + ': ' : '';
          setOutcome({ label: action.label, error: true, text: 'Error ' + code + (error && error.message ? error.message : String(error)) });
        });
    }

    return h(View, { style: styles.section },
      h(Text, { style: styles.heading }, panel.title),
      (panel.inputs || []).map(function (input) {
        return h(View, { key: input.name, style: styles.row },
          h(Text, { style: { width: 160 } }, input.label || input.name),
          h(TextInput, {
            style: { flex: 1 },
            value: inputs[input.name],
            placeholder: input.placeholder || '',
            onChangeText: function (text) {
              var next = Object.assign({}, inputs);
              next[input.name] = text;
              setInputs(next);
            },
          }));
      }),
      h(View, { style: styles.row },
        (panel.actions || []).map(function (action) {
          return h(Button, { key: action.label, title: action.label, onPress: function () { run(action); } });
        })),
      outcome ? h(Text, { style: outcome.error ? styles.error : styles.result },
        outcome.label + ' ' + (outcome.pending ? '…' : outcome.text)) : null);
  }

  function App() {
    return h(ScrollView, { style: { flex: 1 } },
      h(View, { style: styles.page },
        h(Text, { style: styles.title, testID: 'appName' }, 'Fernwick'),
        h(Text, { style: styles.subtitle }, 'The script host demo: every native module the script sees, and a panel to try each one.'),
        h(ModuleList, null),
        Demo.panels().map(function (panel) {
          return h(Panel, { key: panel.title, panel: panel });
        })));
  }

  AppRegistry.registerComponent('Fernwick', function () {
    return App;
  });
})();
