// The page: choose the files, read the messages, find a song and see its
// MML file, its piano roll and hear it, edit the voice table (every edit
// converts again what it changes), download. The converter runs in a
// worker (worker.js) that the worker client speaks to; the collection
// store owns the page's state; the views render from it. This file wires
// them together, and lays out the workspace: a header with the files, a
// one-line status and the downloads; then the songs, the song and the
// voice table side by side (tabs on a narrow screen).
import { CollectionStore } from './collection_store.js';
import { saveFile } from './downloads.js';
import { DownloadsView } from './downloads_view.js';
import { Drawer } from './drawers.js';
import { EditStore } from './edit_store.js';
import { FilePicker } from './file_picker.js';
import { MessagesView } from './messages_view.js';
import { Panes } from './panes.js';
import { ProgressView } from './progress_view.js';
import { ShortcutsDialog } from './shortcuts_dialog.js';
import { SongList } from './song_list.js';
import { SongPanel } from './song_panel.js';
import { Splitter } from './splitter.js';
import { VoiceTableView } from './voice_table_view.js';
import { WorkerClient } from './worker_client.js';

const $ = (id) => document.getElementById(id);

const client = new WorkerClient(() => new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }));
const store = new CollectionStore({ client, edits: new EditStore(), save: saveFile });
const panes = new Panes($('pane-tabs'));
const shortcuts = new ShortcutsDialog({ dialog: $('shortcuts'), close: $('shortcuts-close') });

// The workspace shows while a collection is open whose run reaches its
// songs; before, the page shows how to begin, and the messages in place.
const workspaceOpen = () => Boolean(store.info && !store.info.stopReason);
let downloadsDrawer = null;
const messagesDrawer = new Drawer({
  toggle: $('messages-toggle'), section: $('messages-section'), close: $('messages-close'),
  onChange: (open) => {
    if (open) downloadsDrawer?.set(false);
  },
});
downloadsDrawer = new Drawer({
  toggle: $('downloads-toggle'), section: $('downloads'), close: $('downloads-close'),
  onChange: (open) => {
    if (open) messagesDrawer.set(false);
  },
});
$('status-line').addEventListener('click', (event) => {
  if (workspaceOpen() && event.target.id === 'status') messagesDrawer.set(!messagesDrawer.isOpen);
});

new FilePicker({ store, input: $('file-input'), list: $('chosen'), names: $('chosen-names'), overlay: $('drop-overlay') });
new MessagesView({
  store, status: $('status'), plain: $('plain'), toggle: $('messages-toggle'),
  consoleView: $('console-view'), console: $('console'), consoleCount: $('console-count'),
  onPlace: (index, warning) => {
    messagesDrawer.set(false);
    panes.show('song-pane');
    store.showWarning(index, warning);
  },
});
new ProgressView({ store, box: $('progress-box'), bar: $('progress'), label: $('progress-label') });
const songList = new SongList({
  store,
  listbox: $('song-list'),
  search: $('song-search'),
  summary: $('song-summary'),
  tickedSummary: $('ticked-summary'),
  voiceFilter: $('voice-filter'),
  onOpen: () => {
    panes.show('song-pane');
    $('preview').focus();
  },
  openOnClick: () => !panes.isWide(),
});
const songPanel = new SongPanel({
  store, save: saveFile, onHelp: () => shortcuts.open(),
  heading: $('song-heading'), facts: $('song-facts'), warnings: $('song-warnings'), warningsBox: $('song-warnings-box'),
  preview: $('preview'), player: $('player'), download: $('download-song'), downloads: $('song-downloads'),
});
new Splitter({
  handle: $('song-split'),
  target: $('player'),
  room: () => ($('player').querySelector('.tv-roll')?.getBoundingClientRect().height ?? 0) + $('preview').getBoundingClientRect().height,
});
new VoiceTableView({
  store,
  rows: $('voice-rows'), filter: $('voice-filter-input'), showAll: $('show-all'), empty: $('voices-empty'),
  undo: $('undo'), redo: $('redo'), reset: $('reset'), source: $('table-source'), storage: $('storage-note'),
  forget: $('forget-edits'), forgetStatus: $('forget-status'),
  checkView: $('check-view'), checkSummary: $('check-summary'), checkLines: $('check-lines'),
  onShowSongs: (n) => {
    store.filterByVoice(n);
    panes.show('songs-pane');
    songList.focus();
  },
});
new DownloadsView({
  store, zip: $('download-zip'), midi: $('zip-midi'), faithful: $('faithful'), vct: $('download-vct'), song: $('download-song'),
  status: $('download-status'), choice: $('zip-songs'),
  labels: { all: $('zip-all-label'), matching: $('zip-matching-label'), ticked: $('zip-ticked-label') },
});

function layOut() {
  const open = workspaceOpen();
  document.body.classList.toggle('open', open);
  $('welcome').hidden = open;
  $('work').hidden = !open;
  $('messages-toggle').hidden = !open;
  $('downloads-toggle').hidden = !open;
  if (open) {
    messagesDrawer.set(false);
    downloadsDrawer.set(false);
  } else {
    downloadsDrawer.set(false);
    // Nothing else to show: the messages stand in the page.
    $('messages-section').hidden = !store.files.msc && !store.files.vce && !store.files.vct && store.pickNotes.length === 0
      && !store.failure;
  }
}
store.on('collection', (phase) => {
  if (phase !== 'reading') layOut();
});
store.on('files', () => {
  if (!workspaceOpen()) layOut();
});
layOut();
// The header's height, for the drawers under it.
new ResizeObserver(() => {
  document.documentElement.style.setProperty('--top', `${document.querySelector('.top').offsetHeight}px`);
}).observe(document.querySelector('.top'));

$('clear-voice-filter').addEventListener('click', () => {
  store.filterByVoice(null);
  songList.focus();
});
$('skip-songs').addEventListener('click', () => panes.show('songs-pane'));
$('skip-voices').addEventListener('click', () => panes.show('voices-section'));
$('skip-player').addEventListener('click', (event) => {
  panes.show('song-pane');
  const play = document.querySelector('#player .tv-play');
  if (!play) return;
  event.preventDefault();
  play.focus();
});
// Undo and redo of the voice table outside text fields: the table's steps,
// not the browser's own undo of the last field typed into.
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key !== 'z' && key !== 'y') return;
  const target = event.target;
  if (target instanceof Element && target.closest('input, textarea, [contenteditable=""], [contenteditable="true"]')) return;
  if (!store.table) return;
  event.preventDefault();
  if (key === 'y' || event.shiftKey) store.table.redo();
  else store.table.undo();
});
window.addEventListener('pagehide', () => store.flushEdits());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') store.flushEdits();
});

// For the checks: body[data-ready] once the converter is loaded;
// body[data-work] "busy" while the page waits for the worker and "idle"
// when every song is converted with the table as it stands;
// window.tonvertPlayer the song's player panel (null before the first
// song is shown); window.tonvertMml the MML file's view.
store.on('ready', () => {
  document.body.dataset.ready = 'true';
});
const showWork = () => {
  document.body.dataset.work = store.idle ? 'idle' : 'busy';
};
store.on('work', showWork);
showWork();
Object.defineProperty(window, 'tonvertPlayer', { get: () => songPanel.player });
Object.defineProperty(window, 'tonvertMml', { get: () => songPanel.mml });
