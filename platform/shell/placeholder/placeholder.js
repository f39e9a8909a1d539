// The placeholder page: shows the application's version through the bridge, and answers a
// close request as the real interface does when nothing is unsaved (it closes the window).
(function () {
  'use strict';
  var meta = document.querySelector('meta[name="folivra-token"]');
  var token = meta ? meta.getAttribute('content') : '';
  function invoke(name, args) {
    return fetch('/ipc/' + encodeURIComponent(name), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Folivra-Token': token },
      body: JSON.stringify(args || {})
    }).then(function (r) { return r.json(); }).then(function (a) {
      if (!a.ok) throw a.error;
      return a.value;
    });
  }
  invoke('plugin:app|version').then(function (v) {
    document.getElementById('version').textContent = v;
    document.getElementById('bridge').textContent = 'connected';
  }, function (e) { document.getElementById('bridge').textContent = 'failed: ' + e; });
  var source = new EventSource('/events?token=' + encodeURIComponent(token));
  source.addEventListener('folivra:close-requested', function () {
    document.getElementById('events').textContent = 'Close requested: closing the window.';
    setTimeout(function () { invoke('plugin:window|destroy'); }, 300);
  });
})();
