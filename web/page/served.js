// Opened from disk (file://), a browser runs none of the page's modules
// and none of its workers, so the page cannot work there. This plain script
// (which a browser runs from disk) says so, with the command that serves
// the page's folder, and points the way to it.
document.addEventListener('DOMContentLoaded', function () {
  if (location.protocol !== 'file:') return;
  var folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, '')) || '/';
  // A Windows path: "/C:/Users/..." is "C:\Users\...".
  if (/^\/[A-Za-z]:\//.test(folder)) folder = folder.slice(1).replace(/\//g, '\\');
  var note = document.getElementById('served');
  var command = document.createElement('code');
  command.textContent = 'python3 -m http.server --bind 127.0.0.1 --directory "' + folder + '" 8000';
  note.textContent = 'This page works only when served, not opened from disk: browsers run none of its modules from a '
    + 'file:// address. Serve its folder with ';
  note.append(command, ' and open http://127.0.0.1:8000/ instead.');
  note.hidden = false;
  document.body.classList.add('from-disk');
});
