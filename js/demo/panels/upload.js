// RNUpload and RNExport: choose a file (photos above the bound come back scaled as JPEG), fetch
// its Base64 text piece by piece, and save text or the fetched file through the save panel.
// Standard Base64 of a text's UTF-8 bytes.
function base64OfText(text) {
  var bytes = unescape(encodeURIComponent(text));
  var alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var out = '';
  for (var i = 0; i < bytes.length; i += 3) {
    var a = bytes.charCodeAt(i);
    var b = i + 1 < bytes.length ? bytes.charCodeAt(i + 1) : 0;
    var c = i + 2 < bytes.length ? bytes.charCodeAt(i + 2) : 0;
    var triple = (a << 16) | (b << 8) | c;
    out += alphabet[(triple >> 18) & 63] + alphabet[(triple >> 12) & 63];
    out += i + 1 < bytes.length ? alphabet[(triple >> 6) & 63] : '=';
    out += i + 2 < bytes.length ? alphabet[triple & 63] : '=';
  }
  return out;
}

// The text of the last upload, once every piece has been fetched.
var fetched = null;

function summary(text) {
  return { length: text.length, start: text.slice(0, 60) + (text.length > 60 ? '…' : '') };
}

export default {
  title: 'File upload and export',
  inputs: [
    { name: 'maxWidth', label: 'maxWidth (photos above it are scaled)', value: '1024' },
    { name: 'fileName', label: 'Suggested file name', value: 'fernwick-export.txt' },
    { name: 'text', label: 'Text to export', value: 'Hello from Fernwick' },
  ],
  actions: [
    {
      label: 'Upload({ maxWidth })',
      run: function (inputs) {
        fetched = null;
        var bound = inputs.maxWidth === '' ? undefined : Number(inputs.maxWidth);
        return modules.RNUpload.Upload({ maxWidth: bound });
      },
    },
    {
      label: 'Chunk()',
      run: function () {
        return modules.RNUpload.Chunk().then(function (piece) {
          return piece === undefined ? 'no text (nothing uploaded yet)' : summary(piece);
        });
      },
    },
    {
      label: 'Fetch every piece',
      run: async function () {
        var pieces = [];
        var total = 0;
        for (;;) {
          var piece = await modules.RNUpload.Chunk();
          if (!piece) break;
          pieces.push(piece.length);
          total += piece.length;
        }
        return { pieceLengths: pieces, total: total };
      },
    },
    {
      label: 'Upload and keep the whole text',
      run: async function (inputs) {
        var description = await modules.RNUpload.Upload({ maxWidth: Number(inputs.maxWidth) || 0 });
        var text = '';
        for (;;) {
          var piece = await modules.RNUpload.Chunk();
          if (!piece) break;
          text += piece;
        }
        fetched = { name: description.fileName, text: text };
        return { description: description, fetched: summary(text) };
      },
    },
    {
      label: 'Export(fileName, Base64 of the text)',
      run: function (inputs) {
        return modules.RNExport.Export(inputs.fileName, base64OfText(inputs.text));
      },
    },
    {
      label: 'Export the kept upload',
      run: function () {
        if (!fetched) return 'upload and keep a file first';
        return modules.RNExport.Export(fetched.name, fetched.text);
      },
    },
    {
      label: 'Export text that is not Base64 (refused)',
      run: function (inputs) {
        return modules.RNExport.Export(inputs.fileName, 'not\nBase64');
      },
    },
  ],
};
