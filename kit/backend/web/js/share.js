// Sharing: the browser's own sheet where it has one. Called while the share button's tap is still
// the page's user activation; the picture goes along as a PNG file where files can be shared.

mergeInto(LibraryManager.library, {
  $PopsheetShare__deps: ['$PopsheetPage', '$PopsheetCanvas'],
  $PopsheetShare: {
    systemShare: function (text, url, picture) {
      if (typeof navigator.share !== 'function') return false;
      function share(files) {
        var data = {};
        if (text) data.text = text;
        if (url) data.url = url;
        if (files && navigator.canShare && navigator.canShare({ files: files })) data.files = files;
        navigator.share(data).then(function () {
          PopsheetPage.event('share', 'system done');
        }, function (e) {
          PopsheetPage.event('share', 'system ' + (e && e.name === 'AbortError' ? 'cancel' : 'fail ' + (e && e.name)));
        });
      }
      var image = picture ? PopsheetCanvas.images.get(picture) : null;
      if (image && image.toBlob && typeof File === 'function') {
        image.toBlob(function (blob) {
          share(blob ? [new File([blob], 'popsheet.png', { type: 'image/png' })] : null);
        }, 'image/png');
      } else {
        share(null);
      }
      return true;
    },

  },

  popsheet_system_share__deps: ['$PopsheetShare', '$popsheetText'],
  popsheet_system_share: function (text, url, picture) {
    return PopsheetShare.systemShare(popsheetText(text), popsheetText(url), picture) ? 1 : 0;
  },
});
