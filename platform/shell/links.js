// Added to every page by the shell: links that would open a new window, or that are clicked
// with Ctrl or Shift, go to the desktop's handler instead of the page's window.
(function () {
  'use strict';
  var allowed = /^(https?:|mailto:|tel:)/i;
  function token() {
    var meta = document.querySelector('meta[name="folivra-token"]');
    return meta ? meta.getAttribute('content') || '' : '';
  }
  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var node = event.target;
    while (node && !(node.tagName === 'A' && node.hasAttribute('href'))) node = node.parentElement;
    if (!node) return;
    var newWindow = (node.getAttribute('target') || '') === '_blank';
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    var url = node.href;
    if (!allowed.test(url)) return;
    event.preventDefault();
    fetch('/ipc/' + encodeURIComponent('plugin:opener|open_url'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Folivra-Token': token() },
      body: JSON.stringify({ url: url })
    }).catch(function (e) { console.error('[opener] open_url failed', e); });
  });
})();
