// The menus' end-to-end app: a menu bar of its own, an application-wide shortcut, a text input
// that reports its keys and a box with a context menu; each logs what reached the script.
(function () {
  var h = Fernwick.h;
  function log(line) {
    console.log('E2E-MENUS ' + line);
  }
  function App() {
    var wrap = Fernwick.useState(false);
    Fernwick.useEffect(function () {
      console.log('E2E-READY');
    }, []);
    return h(Fernwick.View, { style: { flex: 1, padding: 16, gap: 12 } },
      h(Fernwick.MenuBar, null,
        h(Fernwick.Menu, { title: '&File' },
          h(Fernwick.MenuItem, { text: '&New', shortcut: 'Ctrl+N', onClick: function () { log('new'); } }),
          h(Fernwick.MenuItem, {
            text: '&Wrap', checked: wrap[0],
            onClick: function (event) { wrap[1](event.checked); log('wrap ' + event.checked); },
          }),
          h(Fernwick.MenuSeparator),
          h(Fernwick.MenuItem, { role: 'quit' })),
        h(Fernwick.Menu, { title: '&Help' }, h(Fernwick.MenuItem, { role: 'about' }))),
      h(Fernwick.Shortcut, { sequence: 'Ctrl+Shift+K', onActivated: function () { log('shortcut'); } }),
      h(Fernwick.TextInput, {
        autoFocus: true, style: { height: 32 },
        onKeyDown: function (event) {
          log('keydown ' + event.key + ' ' + event.code + ' ctrl=' + event.ctrlKey + ' shift=' + event.shiftKey);
        },
      }),
      h(Fernwick.View, { style: { height: 120, backgroundColor: '#2f5fd0', padding: 12 } },
        h(Fernwick.Menu, null,
          h(Fernwick.MenuItem, { text: 'Paint it green', onClick: function () { log('context green'); } })),
        h(Fernwick.Text, { style: { color: '#ffffff' } }, 'Right-click here')));
  }
  roots.mount('Fernwick', App);
})();
