// The page: choose the files, read the messages, find a song and see its
// MML file, its piano roll and hear it, edit the voice table (every edit
// converts again what it changes), download. The converter runs in a worker (worker.js); this
// thread keeps the page responsive and holds the voice table, its undo
// steps and their copy in the browser's storage.
import { previewText, savedFileName, titleText } from './byte_text.js';
import { saveFile } from './downloads.js';
import { EditStore } from './edit_store.js';
import { baseNameOf, sortPick } from './file_kinds.js';
import { explainWarning, fileNotes, runNotes, tableNotes } from './messages.js';
import { Panes } from './panes.js';
import { mountPlayer } from './player_panel.js';
import { SongList } from './song_list.js';
import { VoiceEditor } from './voice_editor.js';
import { VoiceTableModel, sameBytes, voiceNumbers } from './voice_table_model.js';

const $ = (id) => document.getElementById(id);
const latin1 = (bytes) => String.fromCharCode(...bytes);
const kindWords = { msc: 'Music file', vce: 'Voice bank', vct: 'Voice table file' };

const state = {
  files: { msc: null, vce: null, vct: null },  // File; vct: {file, bytes}
  notes: [],          // what the last pick set aside
  baseName: 'tune',
  choosing: 0,        // picks being read
  opening: false,     // waiting for the worker to open the files
  info: null,         // the opened collection: {baseName, hash, stopReason, declaredSongs, songCount, chainEnd}
  names: null,        // {count, names} of the voice bank
  songs: [],          // [{number, title, titleBytes, parts, cut, name, warnings, voices}]
  counts: new Array(voiceNumbers).fill(0),
  selected: 0,
  table: null,        // VoiceTableModel
  tableKey: null,     // the music file hash the table belongs to
  vctCheck: null,     // {name, check} of the chosen voice table file
  restored: false,    // the table came back from the browser's storage
  version: 0,         // the table version last sent to the worker
  run: null,          // {version, status, console, vct} once no song is stale
  shownRun: null,     // the last run: its messages stay shown while the next one converts
  progress: { done: 0, total: 0 },
  progressShownAt: null,  // when the progress bar last changed while converting
  waitingDownload: false, // a download waits for the worker
  progressTimer: null,
  pickedAt: null,     // the time of the pick, until its first song is shown
  editAt: null,       // {version, at} of the edit whose preview is awaited
  requests: new Map(),
  nextId: 1,
  openId: 0,          // the number of the collection opened last
  playerSong: null,   // {openId, index, timeline} of the song in the player
};

// The song's player (piano roll, playback, its MIDI and WAV files), built
// with the first song shown. For the checks, window.tonvertPlayer is it.
let player = null;
Object.defineProperty(window, 'tonvertPlayer', { get: () => player });

const store = new EditStore();
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const panes = new Panes($('pane-tabs'));
const songList = new SongList({
  listbox: $('song-list'),
  search: $('song-search'),
  summary: $('song-summary'),
  voiceFilter: $('voice-filter'),
  onSelect: (index) => selectSong(index),
  onOpen: () => {
    panes.show('song-pane');
    $('preview').focus();
  },
});
const editor = new VoiceEditor({
  body: $('voice-rows'),
  filter: $('voice-filter-input'),
  showAll: $('show-all'),
  empty: $('voices-empty'),
  onShowSongs: (n) => {
    const name = editor.nameText(n);
    songList.setVoiceFilter(n, `voice ${n + 1}${name ? ` (${name})` : ''}`);
    panes.show('songs-pane');
    songList.focus();
  },
});

// --- asking the worker

function ask(message, transfer = []) {
  const id = state.nextId++;
  return new Promise((resolve, reject) => {
    state.requests.set(id, { resolve, reject });
    worker.postMessage({ ...message, id, session: state.openId }, transfer);
  });
}

// Messages about a collection the page has left are dropped; answers to
// requests go to their request.
worker.onmessage = ({ data }) => {
  const handler = replies[data.type];
  if (!handler) return;
  if ('session' in data && data.id === undefined && data.session !== state.openId) return;
  handler(data);
};
worker.onerror = (event) => {
  event.preventDefault();
  failed(`the converter stopped (${event.message || 'unknown error'})`);
};

const replies = {
  ready() {
    document.body.dataset.ready = 'true';
  },
  opened(data) {
    opened(data);
  },
  song(data) {
    showSong(data);
  },
  rendered(data) {
    // A song's warnings and voices do not depend on the voice table: they
    // change the page only when they first arrive.
    const changed = data.songs.filter((item) => takeSong(item.index, item)).map((item) => item.index);
    state.progress = { done: data.total - data.stale, total: data.total };
    if (changed.length > 0) {
      editor.setCounts(state.counts);
      songList.updated(changed);
      if (changed.includes(state.selected)) showSongHead();
    }
    showProgress();
  },
  applied(data) {
    state.progress = { done: data.total - data.stale, total: data.total };
    showProgress();
  },
  run(data) {
    if (data.version !== state.version) return;
    state.run = data;
    state.shownRun = data;
    state.progress = { done: state.songs.length, total: state.songs.length };
    showProgress();
    showMessages();
    setWork();
  },
  progress(data) {
    if (data.what === 'zipping') {
      setText($('download-status'), `Zipping ${data.done} of ${data.total} songs${data.midi ? ' with their MIDI files' : ''}…`);
    }
  },
  file(data) {
    settle(data, data.bytes);
  },
  midi(data) {
    settle(data, data.bytes);
  },
  zip(data) {
    settle(data, data.blob);
  },
  read(data) {
    settle(data, data);
  },
  error(data) {
    if (data.id && state.requests.has(data.id)) {
      const error = new Error(data.message);
      error.retry = Boolean(data.retry);
      state.requests.get(data.id).reject(error);
      state.requests.delete(data.id);
    }
    if (data.fatal) failed(`the converter failed on these files (${data.message})`);
    setWork();
  },
};

function settle(data, value) {
  const request = state.requests.get(data.id);
  state.requests.delete(data.id);
  request?.resolve(value);
  setWork();
}

// After a failure the worker has a fresh converter; the files are opened
// again when chosen again.
function failed(why) {
  player?.player.stop();
  state.opening = false;
  state.info = null;
  $('messages-section').hidden = false;
  $('status').textContent = `Nothing to show: ${why}. Choose the files again to retry.`;
  $('status').className = 'bad';
  $('work').hidden = true;
  $('downloads').hidden = true;
  setWork();
}

// body[data-work]: "busy" while the worker has work the page waits for,
// "idle" when every song is converted with the table as it stands.
function setWork() {
  const idle = !state.choosing && !state.opening && state.requests.size === 0
    && (!state.info || state.info.stopReason || (state.run && state.run.version === state.version));
  document.body.dataset.work = idle ? 'idle' : 'busy';
}

// --- choosing files

async function choose(fileList, pickedAt) {
  const files = Array.from(fileList);
  if (files.length === 0) return;
  state.choosing += 1;
  setWork();
  try {
    await takePick(files, pickedAt);
  } finally {
    state.choosing -= 1;
    setWork();
  }
}

async function takePick(files, pickedAt) {
  const { chosen, notes } = await sortPick(files);
  state.notes = notes;
  let reopen = Boolean(chosen.msc || chosen.vce);
  if (chosen.msc) state.files.msc = chosen.msc;
  if (chosen.vce) state.files.vce = chosen.vce;
  if (chosen.vct) {
    state.files.vct = { file: chosen.vct, bytes: new Uint8Array(await chosen.vct.arrayBuffer()) };
    if (!reopen && state.info && !state.info.stopReason) {
      await fillFromChosenTable();
    } else {
      reopen = true;
    }
  }
  showChosen();
  if (reopen) openFiles(pickedAt);
  else showMessages();
}

// Reads the chosen voice table file and fills the table from it (one step).
async function fillFromChosenTable() {
  const { file, bytes } = state.files.vct;
  const read = await ask({ type: 'read', vct: bytes });
  state.vctCheck = { name: file.name, check: read.check };
  state.table.fill({ name: file.name, bytes, entries: read.entries });
  showCheck();
  showMessages();
}

function openFiles(pickedAt = performance.now()) {
  const { msc, vce, vct } = state.files;
  state.baseName = baseNameOf((msc ?? vce ?? vct?.file)?.name ?? 'tune');
  state.openId += 1;
  player?.player.stop();
  if (!msc) {
    worker.postMessage({ type: 'close' });
    state.info = null;
    state.songs = [];
    $('work').hidden = true;
    $('downloads').hidden = true;
    showMessages();
    setWork();
    return;
  }
  state.pickedAt = pickedAt;
  state.opening = true;
  state.run = null;
  state.shownRun = null;
  setWork();
  $('status').textContent = 'Reading the files…';
  $('status').className = '';
  $('messages-section').hidden = false;
  worker.postMessage({ type: 'open', session: state.openId, name: state.baseName, files: { msc, vce },
    vct: vct?.bytes ?? null });
}

async function opened({ info, songs, names, vct, session }) {
  state.info = info;
  state.names = names;
  state.songs = songs.map((song) => ({
    number: song.number, title: titleText(song.title), titleBytes: song.title, parts: song.parts,
    cut: song.cut, name: song.name, warnings: null, voices: null,
  }));
  state.counts = new Array(voiceNumbers).fill(0);
  state.selected = 0;
  state.vctCheck = vct ? { name: state.files.vct.file.name, check: vct.check } : null;
  const chosenFile = vct ? { name: state.files.vct.file.name, bytes: state.files.vct.bytes, entries: vct.entries } : null;

  // The table: the one being edited for this music file, or the one this
  // browser kept for it, or a new one; a newly chosen voice table file
  // fills it as a step that can be undone.
  state.restored = false;
  if (info.hash && state.tableKey !== info.hash) {
    const kept = await store.get(info.hash);
    if (session !== state.openId) return;  // another collection was opened meanwhile
    if (kept) {
      state.table = VoiceTableModel.fromStored(kept);
      state.restored = true;
    } else {
      state.table = new VoiceTableModel(chosenFile);
    }
    state.tableKey = info.hash;
    state.table.onChange((voices, at, typed) => tableChanged(voices, at, typed));
    if (kept && chosenFile && !sameBytes(kept.file?.bytes, chosenFile.bytes)) state.table.fill(chosenFile);
  } else if (chosenFile && !sameBytes(state.table.file?.bytes, chosenFile.bytes)) {
    state.table.fill(chosenFile);
  }
  state.opening = false;

  const stopped = Boolean(info.stopReason);
  $('work').hidden = stopped;
  $('downloads').hidden = stopped;
  editor.setNames(names.names, Boolean(state.files.vce));
  editor.setCounts(state.counts);
  editor.setModel(state.table);
  songList.setSongs(state.songs);
  showChosen();
  showCheck();
  showTableState();
  showMessages();
  // Also a run that stops before its songs is given the table: its
  // messages depend on whether there is a voice table file.
  sendTable();
  if (!stopped) showSongHead();
  setWork();
}

function showChosen() {
  const list = $('chosen');
  list.replaceChildren();
  for (const slot of ['msc', 'vce', 'vct']) {
    const item = document.createElement('li');
    const chosen = slot === 'vct' ? state.files.vct?.file : state.files[slot];
    if (chosen) {
      item.append(`${kindWords[slot]}: ${chosen.name} (${chosen.size.toLocaleString('en')} bytes) `);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', `Remove ${chosen.name}`);
      remove.addEventListener('click', () => removeFile(slot));
      item.append(remove);
    } else {
      item.className = 'missing';
      item.textContent = `${kindWords[slot]}: none${slot === 'vct' ? ' (the converter writes one)' : ''}`;
    }
    list.append(item);
  }
}

function removeFile(slot) {
  state.files[slot] = null;
  state.notes = [];
  showChosen();
  // Focus stays in the file list: on the file chooser.
  $('file-input').focus();
  if (slot === 'vct') {
    state.vctCheck = null;
    state.table?.forgetFile();
    showCheck();
    showMessages();
  } else {
    openFiles();
  }
}

// --- the voice table

function tableChanged(voices, at, typed) {
  if (!typed) editor.refresh(voices);
  sendTable(typed ? at : null);
  store.put(state.tableKey, { musicName: state.files.msc?.name ?? '', saved: Date.now(), ...state.table.toStored() });
  showTableState();
  showMessages();
}

// Sets an element's text only when it differs, so that an unchanged text
// costs no layout.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function sendTable(editedAt = null) {
  state.version += 1;
  state.run = null;
  if (editedAt !== null) state.editAt = { version: state.version, at: editedAt };
  worker.postMessage({ type: 'table', session: state.openId, version: state.version,
    bytes: state.table.conversionFile(), preview: state.selected });
  setWork();
}

function showTableState() {
  const table = state.table;
  if (!table) return;
  for (const [id, can, label] of [['undo', table.canUndo(), table.undoLabel()], ['redo', table.canRedo(), table.redoLabel()]]) {
    const button = $(id);
    button.disabled = !can;
    setText(button, can ? `${id === 'undo' ? 'Undo' : 'Redo'} (${label})` : (id === 'undo' ? 'Undo' : 'Redo'));
  }
  const edited = table.isEdited();
  const reset = $('reset');
  setText(reset, table.file ? `Reset to ${table.file.name}` : 'Reset to an empty table');
  reset.disabled = !edited;
  setText($('table-source'), table.file
    ? `Filled from ${table.file.name}${edited ? ', with your changes' : ''}.`
    : edited || table.conversionFile() !== null
      ? 'Your table: the songs are converted with it.'
      : `No voice table file: the converter writes ${state.baseName}.vct, with a line per voice the songs use.`);
  setText($('storage-note'), store.failure
    ? `This browser does not let the page keep your changes (${store.failure}): they last while the page is open.`
    : 'Your changes are kept in this browser\'s own storage (IndexedDB), for this music file: they come back when '
      + 'you choose it again, also after a reload. Nothing leaves your computer.');
}

function showCheck() {
  const view = $('check-view');
  const checked = state.vctCheck;
  view.hidden = !checked;
  if (!checked) return;
  const { name, check } = checked;
  const skipped = check.lines.filter((line) => line.skipped).length;
  const hinted = check.lines.filter((line) => line.remarks > 0).length;
  $('check-summary').textContent = `How the converter reads ${name}: ${check.lines.length} line${check.lines.length === 1 ? '' : 's'}, `
    + `${skipped} skipped${hinted ? `, ${hinted} with hints` : ''}`;
  view.open = skipped > 0 || hinted > 0;
  const list = $('check-lines');
  list.replaceChildren(...check.lines.map((line) => {
    const item = document.createElement('li');
    if (line.skipped) item.className = 'skipped';
    const source = document.createElement('code');
    source.className = 'source';
    source.textContent = previewText(line.line).replace(/\r$/, '') || ' ';
    const listing = document.createElement('pre');
    listing.textContent = previewText(line.listing).replace(/\n$/, '');
    item.append(source, listing);
    return item;
  }));
}

// --- songs

// Takes what the worker says of a song; true when it is news.
function takeSong(index, { warnings, voices }) {
  const song = state.songs[index];
  if (!song || (song.voices && song.voices.join() === voices.join() && song.warnings.length === warnings.length)) {
    return false;
  }
  if (song.voices) for (const n of song.voices) state.counts[n] -= 1;
  song.voices = voices;
  for (const n of voices) state.counts[n] += 1;
  song.warnings = warnings.map((w) => ({ ...w, whatText: latin1(w.what) }));
  return true;
}

function selectSong(index) {
  state.selected = index;
  showSongHead();
  worker.postMessage({ type: 'show', session: state.openId, index });
}

// What the song panel shows before the song's MML arrives.
function showSongHead() {
  const song = state.songs[state.selected];
  if (!song) return;
  $('song-heading').textContent = `Song ${song.number}: ${song.title || '(no title)'}`;
  const facts = [titleText(song.name), `${song.parts} part${song.parts === 1 ? '' : 's'}`];
  if (song.voices) facts.push(song.voices.length ? `voices ${song.voices.map((n) => n + 1).join(', ')}` : 'no voice change');
  if (song.cut) facts.push('cut short');
  $('song-facts').textContent = facts.join(' · ');
  $('download-song').textContent = `Download ${savedFileName(song.name)}`;
  $('preview').setAttribute('aria-label', `MML file ${titleText(song.name)}`);
  const warnings = (song.warnings ?? []).map((warning) => {
    const item = document.createElement('li');
    item.className = 'problem';
    const line = document.createElement('code');
    line.textContent = titleText(warning.line);
    item.append(explainWarning(warning), ' ', line);
    return item;
  });
  $('song-warnings').replaceChildren(...warnings);
}

function showSong({ index, song }) {
  takeSong(index, song);
  if (index !== state.selected) return;
  showSongHead();
  $('preview').textContent = previewText(song.mml);
  $('preview').dataset.song = String(index);
  showPlayer(index, song);
  const pickedAt = state.pickedAt;
  const edit = state.editAt;
  state.pickedAt = null;
  if (edit && edit.version <= state.version) state.editAt = null;
  if (pickedAt === null && !edit) return;
  // Painted: the frame after the one that lays out the new text has begun.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const now = performance.now();
    if (pickedAt !== null) performance.measure('tonvert:pick-to-first-song', { start: pickedAt, end: now });
    if (edit) performance.measure('tonvert:edit-to-preview', { start: edit.at, end: now });
  }));
}

// The song in the player: the same song changed (a voice edit) keeps its
// place, zoom, mute and solo and plays on; a song whose timeline did not
// change (an edit of a voice's text) leaves the player alone; another song
// starts from its beginning.
function showPlayer(index, { timeline, midi }) {
  const song = state.songs[index];
  const fileBase = savedFileName(song.name).replace(/\.mml$/, '');
  const shown = state.playerSong;
  if (player && shown?.openId === state.openId && shown.index === index) {
    if (!sameWords(shown.timeline, timeline)) player.updateSong({ timeline, midiBytes: midi });
  } else if (player) {
    player.setSong({ timeline, midiBytes: midi, title: '', fileBase });
  } else {
    player = mountPlayer($('player'), {
      timeline, midiBytes: midi, title: '', fileBase, stylesheet: false, save: saveFile,
      // The MIDI file of the shown song as the table stands, also while an
      // edit is on its way.
      midiFile: () => ask({ type: 'midi', index: state.playerSong.index }),
    });
  }
  state.playerSong = { openId: state.openId, index, timeline };
}

function sameWords(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// --- messages and progress

// The progress bar keeps its place when done, so that the work area below
// it stays put. While songs convert it changes at most four times a second:
// each change costs the page a frame.
function showProgress() {
  const { done, total } = state.progress;
  if (done < total && state.progressShownAt !== null) {
    if (state.progressTimer === null) {
      const wait = Math.max(0, 250 - (performance.now() - state.progressShownAt));
      state.progressTimer = setTimeout(() => {
        state.progressTimer = null;
        drawProgress();
      }, wait);
    }
    return;
  }
  clearTimeout(state.progressTimer);
  state.progressTimer = null;
  drawProgress();
}

function drawProgress() {
  state.progressShownAt = state.progress.done < state.progress.total ? performance.now() : null;
  const { done, total } = state.progress;
  $('progress-box').hidden = !state.info || Boolean(state.info.stopReason);
  const converting = total > 0 && done < total;
  $('progress-box').classList.toggle('done', !converting);
  $('progress').value = total > 0 ? done / total : 0;
  setText($('progress-label'), converting ? `Converting ${done} of ${total} songs` : `${total} of ${total} songs converted`);
  // A download asked for meanwhile waits for the songs in work, and says so.
  if (state.waitingDownload && converting) {
    setText($('download-status'), `The download waits for the songs still converting: ${done} of ${total} done…`);
  }
  showStatus();
}

function showStatus() {
  const status = $('status');
  const info = state.info;
  if (!info) return;
  const total = state.songs.length;
  const count = `${total} song${total === 1 ? '' : 's'}`;
  let text = `Converted: ${count}.`;
  let bad = false;
  if (info.stopReason) {
    [text, bad] = ['Nothing was converted. See the messages below.', true];
  } else if (!state.shownRun) {
    text = `Converting ${count}…`;
  } else if (info.chainEnd) {
    [text, bad] = [`Converted ${count} of ${info.declaredSongs}: the music file ends early. See the messages below.`, true];
  }
  setText(status, text);
  status.className = bad ? 'bad' : '';
}

function showMessages() {
  $('messages-section').hidden = false;
  const notes = [
    ...fileNotes(state.notes),
    ...runNotes({
      files: { msc: state.files.msc, vce: state.files.vce, vct: state.files.vct?.file },
      baseName: state.baseName,
      info: state.info,
      songs: state.songs,
      firstRun: Boolean(state.info && !state.info.stopReason && state.table && state.table.conversionFile() === null),
      converted: Boolean(state.shownRun),
    }),
    ...tableNotes({ vctName: state.vctCheck?.name, check: state.vctCheck?.check }),
  ];
  if (state.restored) {
    notes.push({ tone: 'info', text: 'Your earlier changes to this collection\'s voice table are back, from this browser\'s '
      + 'storage. Undo takes them back step by step; Reset returns to the file.' });
  }
  const key = JSON.stringify(notes);
  if (key !== state.notesShown) {
    state.notesShown = key;
    $('plain').replaceChildren(...notes.map(({ tone, text }) => {
      const item = document.createElement('li');
      item.className = tone;
      item.textContent = text;
      return item;
    }));
  }
  const consoleText = state.shownRun ? titleText(state.shownRun.console).replace(/\r?\n$/, '') : '';
  $('console-view').hidden = consoleText === '';
  setText($('console'), consoleText);
  const lines = consoleText === '' ? 0 : consoleText.split('\n').length;
  setText($('console-count'), `${lines} line${lines === 1 ? '' : 's'}`);
  showStatus();
}

// --- downloads

function usedFlags() {
  return state.counts.map((count) => count > 0);
}

function tableToSave() {
  return state.table.savedFile(usedFlags(), state.names?.names ?? []);
}

async function downloading(button, work) {
  button.disabled = true;
  state.waitingDownload = true;
  drawProgress();
  setWork();
  try {
    await work();
  } catch (error) {
    $('download-status').textContent = `The download failed: ${error.message}`;
  } finally {
    state.waitingDownload = false;
    button.disabled = false;
    setWork();
  }
}

$('download-zip').addEventListener('click', (event) => downloading(event.currentTarget, async () => {
  const midi = $('zip-midi').checked;
  if (state.progress.done >= state.progress.total) setText($('download-status'), 'Making the zip…');
  let blob = null;
  while (!blob) {
    try {
      // The voice table file of the table version the zip is made for; an
      // edit meanwhile makes the worker ask for the zip again.
      blob = await ask({ type: 'zip', version: state.version, vct: tableToSave(), midi });
    } catch (error) {
      if (!error.retry) throw error;
    }
  }
  saveFile(`${state.baseName}.zip`, blob, 'application/zip');
  const count = state.songs.length;
  $('download-status').textContent = `${state.baseName}.zip is ready: ${count} MML files${midi ? `, ${count} MIDI files` : ''} `
    + 'and the voice table file.';
}));

$('download-vct').addEventListener('click', (event) => downloading(event.currentTarget, async () => {
  let table = tableToSave();
  if (table === null) {
    // A first run: the file the converter writes, once every song is done.
    $('download-status').textContent = 'Waiting for the conversion to finish…';
    while (!state.run || state.run.version !== state.version) await new Promise((r) => setTimeout(r, 50));
    table = state.run.vct;
  }
  saveFile(`${state.baseName}.vct`, table, 'text/plain');
  $('download-status').textContent = `${state.baseName}.vct is ready.`;
}));

$('download-song').addEventListener('click', (event) => downloading(event.currentTarget, async () => {
  const song = state.songs[state.selected];
  const bytes = await ask({ type: 'file', index: state.selected });
  saveFile(savedFileName(song.name), bytes, 'text/plain');
}));

// --- wiring

$('file-input').addEventListener('change', (event) => {
  choose(event.target.files, event.timeStamp);
  event.target.value = '';
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  choose(event.dataTransfer.files, event.timeStamp);
});
$('undo').addEventListener('click', () => state.table?.undo());
$('redo').addEventListener('click', () => state.table?.redo());
$('reset').addEventListener('click', () => state.table?.reset());
$('clear-voice-filter').addEventListener('click', () => {
  songList.setVoiceFilter(null);
  songList.focus();
});
$('skip-voices').addEventListener('click', () => panes.show('voices-section'));
window.addEventListener('pagehide', () => store.flush());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') store.flush();
});
showChosen();
setWork();
