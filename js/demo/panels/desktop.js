// RNWindow, RNDevice and RNPrint: numbers below the screen's size, resizing the window, the
// machine's identifier and printing a PDF document made here in the script.
// Standard Base64 of a text whose characters are all below 256 (the PDF below is ASCII).
function base64OfBytes(text) {
  var alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var out = '';
  for (var i = 0; i < text.length; i += 3) {
    var a = text.charCodeAt(i);
    var b = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
    var c = i + 2 < text.length ? text.charCodeAt(i + 2) : 0;
    var triple = (a << 16) | (b << 8) | c;
    out += alphabet[(triple >> 18) & 63] + alphabet[(triple >> 12) & 63];
    out += i + 1 < text.length ? alphabet[(triple >> 6) & 63] : '=';
    out += i + 2 < text.length ? alphabet[triple & 63] : '=';
  }
  return out;
}

// A small PDF file: `pages` pages of width × height points, each with a frame and its number.
function makePdf(width, height, pages) {
  var objects = [];
  var pageIds = [];
  var fontId = 3;
  objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
  objects[fontId] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>';
  for (var p = 0; p < pages; p++) {
    var pageId = 4 + 2 * p;
    var contentId = pageId + 1;
    var size = Math.max(12, Math.min(width, height) / 6);
    var stream = '4 w 10 10 ' + (width - 20) + ' ' + (height - 20) + ' re S\n' +
      'BT /F1 ' + size + ' Tf 24 ' + (height - 24 - size) + ' Td (Fernwick page ' + (p + 1) + ') Tj ET\n';
    objects[contentId] = '<< /Length ' + stream.length + ' >>\nstream\n' + stream + 'endstream';
    objects[pageId] = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ' + width + ' ' + height + '] ' +
      '/Resources << /Font << /F1 ' + fontId + ' 0 R >> >> /Contents ' + contentId + ' 0 R >>';
    pageIds.push(pageId + ' 0 R');
  }
  objects[2] = '<< /Type /Pages /Kids [' + pageIds.join(' ') + '] /Count ' + pages + ' >>';

  var pdf = '%PDF-1.4\n';
  var offsets = [];
  for (var id = 1; id < objects.length; id++) {
    offsets[id] = pdf.length;
    pdf += id + ' 0 obj\n' + objects[id] + '\nendobj\n';
  }
  var xref = pdf.length;
  pdf += 'xref\n0 ' + objects.length + '\n0000000000 65535 f \n';
  for (var n = 1; n < objects.length; n++) pdf += ('000000000' + offsets[n]).slice(-10) + ' 00000 n \n';
  pdf += 'trailer\n<< /Size ' + objects.length + ' /Root 1 0 R >>\nstartxref\n' + xref + '\n%%EOF\n';
  return pdf;
}

function number(text, fallback) {
  var value = Number(text);
  return isFinite(value) ? value : fallback;
}

export default {
  title: 'Window, device and printing',
  inputs: [
    { name: 'width', label: 'Window width', value: '800' },
    { name: 'height', label: 'Window height', value: '600' },
    { name: 'pageWidth', label: 'Page width (points)', value: '842' },
    { name: 'pageHeight', label: 'Page height (points)', value: '595' },
    { name: 'pages', label: 'Pages', value: '2' },
  ],
  actions: [
    { label: 'width()', run: function () { return modules.RNWindow.width(); } },
    { label: 'height()', run: function () { return modules.RNWindow.height(); } },
    {
      label: 'Resize(width, height)',
      run: function (inputs) {
        var answer = modules.RNWindow.Resize(number(inputs.width, 800), number(inputs.height, 600));
        return 'Resize answered ' + String(answer) + '; the window is now resized and centred';
      },
    },
    {
      label: 'DeviceID()',
      run: function () {
        return modules.RNDevice.DeviceID().then(function (id) {
          return id === undefined ? 'undefined (this machine has no machine-id)' : id;
        });
      },
    },
    {
      label: 'Print(sample PDF)',
      run: function (inputs) {
        var pdf = makePdf(number(inputs.pageWidth, 842), number(inputs.pageHeight, 595),
          Math.max(1, Math.min(20, Math.floor(number(inputs.pages, 1)))));
        var answer = modules.RNPrint.Print(base64OfBytes(pdf));
        return 'Print answered ' + String(answer) + '; the print panel opens for ' + pdf.length + ' bytes';
      },
    },
    {
      label: 'Print(text with a line break)',
      run: function () {
        var text = base64OfBytes(makePdf(200, 200, 1));
        modules.RNPrint.Print(text.slice(0, 40) + '\n' + text.slice(40));
        return 'Not strict Base64: nothing is printed and no panel opens';
      },
    },
  ],
};
