// The end-to-end test's app: logs the modules the script sees, renders them, then says so.
(function () {
  var h = Fernwick.h;
  var lines = Object.keys(modules).sort().map(function (name) {
    return name + ':' + Object.keys(modules[name]).sort().join(',');
  });
  console.log('E2E-MODULES ' + JSON.stringify(lines));
  function App() {
    Fernwick.useEffect(function () {
      setTimeout(function () { console.log('E2E-RENDERED'); }, 300);
    }, []);
    return h(Fernwick.View, { style: { padding: 16, gap: 6 } },
      h(Fernwick.Text, { style: { fontSize: 22, fontWeight: 'bold' } }, 'Fernwick end-to-end'),
      lines.map(function (line) { return h(Fernwick.Text, { key: line }, line); }));
  }
  roots.mount('Fernwick', App);
})();
