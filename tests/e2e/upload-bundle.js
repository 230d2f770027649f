// The upload end-to-end test's app: once rendered, uploads the file the driver picks in the open
// panel, fetches every piece, logs what arrived, and exports the joined text through the save
// panel so that the driver can compare the written file with the original byte for byte.
(function () {
  var h = Fernwick.h;

  async function exchange() {
    try {
      console.log('E2E-UPLOAD-OPENING');
      var file = await modules.RNUpload.Upload({});
      var pieces = [];
      for (;;) {
        var piece = await modules.RNUpload.Chunk();
        if (!piece) break;
        pieces.push(piece);
      }
      var text = pieces.join('');
      console.log('E2E-UPLOADED ' + JSON.stringify({
        fileName: file.fileName,
        fileExtension: file.fileExtension,
        fileSize: file.fileSize,
        pieces: pieces.map(function (p) { return p.length; }),
        length: text.length,
        head: text.slice(0, 76),
        tail: text.slice(-76),
      }));
      console.log('E2E-EXPORT-OPENING');
      var path = await modules.RNExport.Export('copy.bin', text);
      console.log('E2E-EXPORTED ' + JSON.stringify(path));
    } catch (error) {
      console.log('E2E-FAILED ' + error.code + ' ' + error.message);
    }
  }

  function App() {
    Fernwick.useEffect(function () {
      setTimeout(exchange, 300);
    }, []);
    return h(Fernwick.View, { style: { padding: 16 } },
      h(Fernwick.Text, { style: { fontSize: 22, fontWeight: 'bold' } }, 'Fernwick upload end-to-end'));
  }
  roots.mount('Fernwick', App);
})();
