// Runs in the bridge's own script world, only in the main frame of a lumaframe://app/ page: the
// shell's message channels exist in this world alone, so no frame and no other page can post on
// them. The page's bridge script hands its messages over as DOM events carrying JSON text.
(function () {
  'use strict';
  const handlers = window.webkit.messageHandlers;
  const channels = ['lumaframe', 'lumaframeDialog', 'lumaframeOpen', 'lumaframeSecrets'];
  document.addEventListener('lumaframe-bridge-post', function (event) {
    let parcel;
    try {
      parcel = JSON.parse(String(event.detail));
    } catch (e) {
      return;
    }
    if (!parcel || channels.indexOf(parcel.channel) < 0) return;
    handlers[parcel.channel].postMessage(parcel.message);
  });
})();
