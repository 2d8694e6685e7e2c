// The page: choose the files, read the messages, find a song and see its
// MML file, its piano roll and hear it, edit the voice table (every edit
// converts again what it changes), download. The converter runs in a
// worker (worker.js) that the worker client speaks to; the collection
// store owns the page's state; the views render from it. This file wires
// them together.
import { CollectionStore } from './collection_store.js';
import { saveFile } from './downloads.js';
import { DownloadsView } from './downloads_view.js';
import { EditStore } from './edit_store.js';
import { FilePicker } from './file_picker.js';
import { MessagesView } from './messages_view.js';
import { Panes } from './panes.js';
import { ProgressView } from './progress_view.js';
import { SongList } from './song_list.js';
import { SongPanel } from './song_panel.js';
import { VoiceTableView } from './voice_table_view.js';
import { WorkerClient } from './worker_client.js';

const $ = (id) => document.getElementById(id);

const client = new WorkerClient(() => new Worker(new URL('./worker.js', import.meta.url), { type: 'module' }));
const store = new CollectionStore({ client, edits: new EditStore(), save: saveFile });
const panes = new Panes($('pane-tabs'));

new FilePicker({ store, input: $('file-input'), drop: $('drop'), list: $('chosen') });
new MessagesView({
  store, section: $('messages-section'), status: $('status'), plain: $('plain'),
  consoleView: $('console-view'), console: $('console'), consoleCount: $('console-count'),
});
new ProgressView({ store, box: $('progress-box'), bar: $('progress'), label: $('progress-label') });
const songList = new SongList({
  store,
  listbox: $('song-list'),
  search: $('song-search'),
  summary: $('song-summary'),
  voiceFilter: $('voice-filter'),
  onOpen: () => {
    panes.show('song-pane');
    $('preview').focus();
  },
});
const songPanel = new SongPanel({
  store, save: saveFile, heading: $('song-heading'), facts: $('song-facts'), warnings: $('song-warnings'),
  preview: $('preview'), player: $('player'), download: $('download-song'),
});
new VoiceTableView({
  store,
  rows: $('voice-rows'), filter: $('voice-filter-input'), showAll: $('show-all'), empty: $('voices-empty'),
  undo: $('undo'), redo: $('redo'), reset: $('reset'), source: $('table-source'), storage: $('storage-note'),
  checkView: $('check-view'), checkSummary: $('check-summary'), checkLines: $('check-lines'),
  onShowSongs: (n) => {
    store.filterByVoice(n);
    panes.show('songs-pane');
    songList.focus();
  },
});
new DownloadsView({
  store, zip: $('download-zip'), midi: $('zip-midi'), vct: $('download-vct'), song: $('download-song'),
  status: $('download-status'),
});

// The work area and the downloads show while a collection is open whose
// run reaches its songs.
store.on('collection', (phase) => {
  if (phase === 'reading') return;
  const hidden = !store.info || Boolean(store.info.stopReason);
  $('work').hidden = hidden;
  $('downloads').hidden = hidden;
});
$('clear-voice-filter').addEventListener('click', () => {
  store.filterByVoice(null);
  songList.focus();
});
$('skip-voices').addEventListener('click', () => panes.show('voices-section'));
window.addEventListener('pagehide', () => store.flushEdits());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') store.flushEdits();
});

// For the checks: body[data-ready] once the converter is loaded;
// body[data-work] "busy" while the page waits for the worker and "idle"
// when every song is converted with the table as it stands;
// window.tonvertPlayer the song's player panel (null before the first
// song is shown).
store.on('ready', () => {
  document.body.dataset.ready = 'true';
});
const showWork = () => {
  document.body.dataset.work = store.idle ? 'idle' : 'busy';
};
store.on('work', showWork);
showWork();
Object.defineProperty(window, 'tonvertPlayer', { get: () => songPanel.player });
