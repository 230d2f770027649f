// The files a bundle imports beside its code: the build copies its images and fonts next to the
// bundle, and each such import asks here for the file's file: URL, made from the folder the host
// loaded the bundle from, so that one bundle works wherever it lies (the build folder, an
// installed package). A font's import registers the font with the views first.
(function (global) {
  var native = global.__fernwickNative;
  var encode = encodeURIComponent;
  var folderUrl;
  // path: the file's path relative to the bundle ("./assets/logo-HASH.png").
  function assetUrl(path) {
    if (folderUrl === undefined) {
      var folder = native.bundleFolder();
      folderUrl = typeof folder === 'string' ? 'file://' + folder.split('/').map(encode).join('/').replace(/\/?$/, '/') : '';
    }
    return folderUrl + String(path).replace(/^\.\//, '').split('/').map(encode).join('/');
  }
  global.__fernwickAssetUrl = assetUrl;
  // The family name the build read from the font file; the views log a font they cannot
  // register, or one the toolkit knows under another family.
  global.__fernwickRegisterFont = function (path, family) {
    if (typeof native.registerFont === 'function') native.registerFont(assetUrl(path), family);
    return family;
  };
})(globalThis);
