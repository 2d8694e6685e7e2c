// The page's state, one owner for all of it: the chosen files, the open
// collection and its songs (what each says once converted), the song shown,
// the search, the voice table with its undo steps (kept in the browser's
// storage), the progress of the conversion, the run's messages and the
// downloads. Views read its fields and listen to what changes; they change
// it only through its methods. It asks the converter worker through the
// worker client and takes the worker's notifications.
//
// What changes, as views hear it (on(aspects, listener)):
//   files       the chosen files, or what a pick set aside
//   collection  'reading' (files sent to be opened), 'opened', 'closed' (no
//               music file) or 'failed' (the converter failed)
//   songs       {indices}: what these songs say (warnings, voices) arrived
//   selected    the index of the song to show
//   song        {collection, index, song, timings}: the shown song's files
//               arrived (MML, timeline, MIDI file); timings: {pickedAt,
//               edit} for the measures of the first song and of an edit
//   search      the songs that match the search
//   table       {voices, typed}: the voice table changed (typed: in a field
//               that shows it already)
//   check       the check of the chosen voice table file
//   messages    what the plain sentences say (the pick, the chosen table)
//   progress    how many songs are converted
//   run         the run of the table as it stands is complete
//   download    the downloads in progress and what they say
//   ticked      the songs ticked for the zip, or which songs the zip holds
//   jump        {index, warning}: show that warning of the shown song (its
//               part and bar), once, when the song's files are shown
//   forgotten   the kept edits of the collection were let go
//   faithful    whether the songs convert as tonvert --faithful converts them
//   work        whether the page waits for the worker (idle)
//   ready       the converter is loaded
import { songFileName } from '../lib/file_names.js';
import { shownText } from './byte_text.js';
import { CollectionDownloads } from './collection_downloads.js';
import { baseNameOf, sortPick } from './file_kinds.js';
import { songMatches } from './song_search.js';
import { VoiceTableModel, sameBytes, voiceNumbers } from './voice_table_model.js';

const latin1 = (bytes) => String.fromCharCode(...bytes);
const ignore = () => {};

export class CollectionStore {
  files = { msc: null, vce: null, vct: null };  // File; vct: {file, bytes}
  pickNotes = [];        // what the last pick set aside
  baseName = 'tune';
  collection = 0;        // the page's number for the collection opened last
  reading = false;       // the worker opens the files
  failure = null;        // why nothing is shown: the converter failed
  ready = false;         // the converter is loaded
  info = null;           // the opened collection: {baseName, hash, stopReason, declaredSongs, songCount, chainEnd}
  names = null;          // {count, names} of the voice bank
  songs = [];            // [{number, title, titleBytes, parts, cut, name, warnings, voices}]
  counts = new Array(voiceNumbers).fill(0);  // per voice: the songs known to select it
  selected = 0;          // the index of the song shown
  shown = null;          // {collection, index, song} of the files last shown
  search = { query: '', voice: null, label: '' };
  matching = [];         // indices of the songs that match the search, in order
  table = null;          // VoiceTableModel
  vctCheck = null;       // {name, check} of the chosen voice table file
  restored = false;      // the table came back from the browser's storage
  version = 0;           // the table version last sent to the worker
  run = null;            // {version, status, console, vct} once no song is stale
  lastRun = null;        // the last run: its messages stay shown while the next one converts
  progress = { done: 0, total: 0 };
  download;              // CollectionDownloads: the downloads in progress
  ticked = new Set();    // indices of the songs ticked for the zip
  zipSongs = 'all';      // which songs the zip holds: 'all', 'matching' or 'ticked'
  jump = null;           // {index, warning} to show once song `index` is shown
  faithful = false;      // the songs convert as tonvert --faithful converts them

  #client;
  #edits;
  #listeners = new Map();
  #choosing = 0;         // picks being read
  #asking = 0;           // requests waiting for their answer
  #idle = null;
  #tableKey = null;      // the music file hash the table belongs to
  #pickedAt = null;      // the time of the pick, until its first song is shown
  #editAt = null;        // {version, at} of the edit whose preview is awaited
  #runWaiters = [];

  // client: the WorkerClient; edits: the EditStore that keeps the tables;
  // save(fileName, data, type): saves a download.
  constructor({ client, edits, save }) {
    this.#client = client;
    this.#edits = edits;
    this.download = new CollectionDownloads(this, {
      ask: (type, fields) => this.#ask(type, fields),
      currentRun: () => this.#currentRun(),
      save,
      changed: () => this.#emit('download'),
    });
    const current = (handler) => (data) => {
      if (data.collection === this.collection) handler(data);
    };
    client.on('ready', () => {
      this.ready = true;
      this.#emit('ready');
    });
    client.on('rendered', current((data) => this.#rendered(data)));
    client.on('run', current((data) => this.#runArrived(data)));
    client.on('progress', current(({ what, done, total, midi }) => {
      if (what === 'zipping') this.download.say(`Zipping ${done} of ${total} songs${midi ? ' with their MIDI files' : ''}…`);
    }));
    client.on('failed', ({ message }) => this.#failed(`the converter failed on these files (${message})`));
    client.on('stopped', ({ message }) => this.#failed(`the converter stopped (${message})`));
  }

  // Calls listener(detail, aspect) when one of the aspects changes.
  on(aspects, listener) {
    for (const aspect of [aspects].flat()) this.#listeners.set(aspect, [...(this.#listeners.get(aspect) ?? []), listener]);
  }

  #emit(aspect, detail) {
    for (const listener of this.#listeners.get(aspect) ?? []) listener(detail, aspect);
  }

  // Whether the page waits for nothing: every song converted with the table
  // as it stands.
  get idle() {
    return !this.#choosing && !this.reading && this.#asking === 0
      && (!this.info || Boolean(this.info.stopReason) || (this.run !== null && this.run.version === this.version));
  }

  #work() {
    const idle = this.idle;
    if (idle === this.#idle) return;
    this.#idle = idle;
    this.#emit('work');
  }

  async #ask(type, fields, transfer = []) {
    this.#asking += 1;
    this.#work();
    try {
      return await this.#client.request(type, fields, transfer);
    } finally {
      this.#asking -= 1;
      this.#work();
    }
  }

  // --- choosing files

  // Takes the files of one pick (a FileList or an array); pickedAt: the
  // time of the pick, for the measure of its first song.
  async choose(fileList, pickedAt) {
    const files = Array.from(fileList);
    if (files.length === 0) return;
    this.#choosing += 1;
    this.#work();
    try {
      await this.#takePick(files, pickedAt);
    } finally {
      this.#choosing -= 1;
      this.#work();
    }
  }

  async #takePick(files, pickedAt) {
    const { chosen, notes } = await sortPick(files);
    this.pickNotes = notes;
    let reopen = Boolean(chosen.msc || chosen.vce);
    if (chosen.msc) this.files.msc = chosen.msc;
    if (chosen.vce) this.files.vce = chosen.vce;
    if (chosen.vct) {
      this.files.vct = { file: chosen.vct, bytes: new Uint8Array(await chosen.vct.arrayBuffer()) };
      if (!reopen && this.info && !this.info.stopReason) {
        await this.#fillFromChosenTable();
      } else {
        reopen = true;
      }
    }
    this.#emit('files');
    if (reopen) this.#open(pickedAt);
    else this.#emit('messages');
  }

  // Reads the chosen voice table file and fills the table from it (one step).
  async #fillFromChosenTable() {
    const { file, bytes } = this.files.vct;
    const read = await this.#ask('read', { vct: bytes });
    this.vctCheck = { name: file.name, check: read.check };
    this.table.fill({ name: file.name, bytes, entries: read.entries });
    this.#emit('check');
  }

  // Lets a chosen file go ('msc', 'vce' or 'vct').
  removeFile(slot) {
    this.files[slot] = null;
    this.pickNotes = [];
    this.#emit('files');
    if (slot === 'vct') {
      this.vctCheck = null;
      this.table?.forgetFile();
      this.#emit('check');
    } else {
      this.#open();
    }
  }

  // Opens the chosen files as a new collection, or lets the open one go
  // when there is no music file.
  #open(pickedAt = performance.now()) {
    const { msc, vce, vct } = this.files;
    this.baseName = baseNameOf((msc ?? vce ?? vct?.file)?.name ?? 'tune');
    this.collection += 1;
    const collection = this.collection;
    this.failure = null;
    this.#leave();
    if (!msc) {
      this.#ask('close', { collection }).catch(ignore);
      this.reading = false;
      this.info = null;
      this.songs = [];
      this.lastRun = null;
      this.#filter();
      this.#emit('collection', 'closed');
      this.#work();
      return;
    }
    this.#pickedAt = pickedAt;
    this.reading = true;
    this.run = null;
    this.lastRun = null;
    this.#emit('collection', 'reading');
    this.#work();
    this.#ask('open', { collection, name: this.baseName, files: { msc, vce }, vct: vct?.bytes ?? null })
      .then((opened) => (collection === this.collection ? this.#opened(opened, collection) : undefined), ignore);
  }

  async #opened({ info, songs, names, vct }, collection) {
    const chosenFile = vct ? { name: this.files.vct.file.name, bytes: this.files.vct.bytes, entries: vct.entries } : null;
    // The table: the one being edited for this music file, or the one this
    // browser kept for it, or a new one; a newly chosen voice table file
    // fills it as a step that can be undone.
    const newTable = Boolean(info.hash) && this.#tableKey !== info.hash;
    const kept = newTable ? await this.#edits.get(info.hash) : null;
    if (collection !== this.collection) return;  // another collection was opened meanwhile
    this.info = info;
    this.names = names;
    this.songs = songs.map((song) => ({
      number: song.number, title: shownText(song.title), titleBytes: song.title, parts: song.parts,
      cut: song.cut, name: song.name, saved: songFileName(song.number, song.title, ''),
      warnings: null, voices: null,
    }));
    this.counts = new Array(voiceNumbers).fill(0);
    this.selected = 0;
    this.shown = null;
    this.ticked = new Set();
    this.zipSongs = 'all';
    this.jump = null;
    this.vctCheck = vct ? { name: this.files.vct.file.name, check: vct.check } : null;
    this.restored = false;
    if (newTable) {
      this.table = kept ? VoiceTableModel.fromStored(kept) : new VoiceTableModel(chosenFile);
      this.faithful = Boolean(kept?.faithful);
      this.restored = Boolean(kept);
      this.#tableKey = info.hash;
      this.table.onChange((voices, at, typed) => this.#tableChanged(voices, at, typed));
      if (kept && chosenFile && !sameBytes(kept.file?.bytes, chosenFile.bytes)) this.table.fill(chosenFile);
    } else if (chosenFile && !sameBytes(this.table.file?.bytes, chosenFile.bytes)) {
      this.table.fill(chosenFile);
    }
    this.reading = false;
    this.failure = null;
    this.search.voice = null;
    this.#filter();
    this.#emit('collection', 'opened');
    // Also a run that stops before its songs is given the table: its
    // messages depend on whether there is a voice table file.
    this.#sendTable();
  }

  // After a failure the worker has a fresh converter; the files are opened
  // again when chosen again.
  #failed(why) {
    this.reading = false;
    this.info = null;
    this.failure = why;
    this.#leave();
    this.#emit('collection', 'failed');
    this.#work();
  }

  // What waits for the run of the collection being left fails.
  #leave() {
    for (const { reject } of this.#runWaiters.splice(0)) reject(new Error('the collection is no longer open'));
  }

  // --- the voice table

  #tableChanged(voices, at, typed) {
    this.#sendTable(typed ? at : null);
    this.#keepEdits();
    this.#emit('table', { voices, typed });
  }

  // The table and the faithful switch, kept in the browser's storage.
  #keepEdits() {
    this.#edits.put(this.#tableKey, {
      musicName: this.files.msc?.name ?? '', saved: Date.now(), ...this.table.toStored(), faithful: this.faithful,
    });
  }

  // Whether the songs convert as tonvert --faithful converts them: every
  // song is converted again, and the choice is kept with the table's edits.
  setFaithful(faithful) {
    if (!this.table || this.faithful === Boolean(faithful)) return;
    this.faithful = Boolean(faithful);
    this.#sendTable();
    this.#keepEdits();
    this.#emit('faithful');
  }

  #sendTable(editedAt = null) {
    this.version += 1;
    this.run = null;
    if (editedAt !== null) this.#editAt = { version: this.version, at: editedAt };
    const collection = this.collection;
    this.#ask('table', {
      collection, version: this.version, vct: this.table.conversionFile(), faithful: this.faithful, song: this.selected,
    })
      .then((applied) => {
        if (collection !== this.collection) return;
        if (applied.shown) this.#songArrived(applied.shown);
        this.#setProgress(applied.total - applied.stale, applied.total);
      }, ignore);
  }

  // Lets go of the edits this browser keeps for the collection: the table
  // goes back to the chosen file (or to none), with no undo steps.
  async forgetEdits() {
    if (!this.#tableKey || !this.table) return;
    await this.#edits.delete(this.#tableKey);
    const file = this.table.file;
    this.table = new VoiceTableModel(file);
    this.table.onChange((voices, at, typed) => this.#tableChanged(voices, at, typed));
    this.faithful = false;
    this.restored = false;
    this.#sendTable();
    this.#emit('forgotten');
    this.#emit('faithful');
  }

  // Whether this browser keeps edits of the collection: its table, or the
  // faithful switch on.
  get editsKept() {
    return Boolean(this.table && (this.restored || this.faithful || this.table.canUndo() || this.table.canRedo() || this.table.isEdited()));
  }

  get storageFailure() {
    return this.#edits.failure;
  }

  // Writes the edits that wait for a pause into the browser's storage now.
  flushEdits() {
    return this.#edits.flush();
  }

  // The voice bank's name of voice n as text, '' without one.
  voiceName(n) {
    const bytes = this.names?.names[n];
    return bytes ? shownText(bytes) : '';
  }

  // --- songs

  // Takes what the worker says of a song; true when it is news. A song's
  // warnings and voices do not depend on the voice table: they change the
  // page only when they first arrive.
  #takeSong(index, { warnings, voices }) {
    const song = this.songs[index];
    if (!song || (song.voices && song.voices.join() === voices.join() && song.warnings.length === warnings.length)) {
      return false;
    }
    if (song.voices) for (const n of song.voices) this.counts[n] -= 1;
    song.voices = voices;
    for (const n of voices) this.counts[n] += 1;
    song.warnings = warnings.map((w) => ({ ...w, whatText: latin1(w.what) }));
    return true;
  }

  #songsChanged(indices) {
    if (this.search.query || this.search.voice !== null) this.#filter();
    this.#emit('songs', { indices });
  }

  #rendered({ songs, stale, total }) {
    const changed = songs.filter((item) => this.#takeSong(item.index, item)).map((item) => item.index);
    if (changed.length > 0) this.#songsChanged(changed);
    this.#setProgress(total - stale, total);
  }

  // Shows song `index`: its files are asked for.
  select(index) {
    if (index < 0 || index >= this.songs.length) return;
    if (this.jump?.index !== index) this.jump = null;
    this.selected = index;
    this.#emit('selected', index);
    const collection = this.collection;
    this.#ask('show', { collection, song: index })
      .then((shown) => (collection === this.collection && shown ? this.#songArrived(shown) : undefined), ignore);
  }

  #songArrived({ index, song }) {
    if (this.#takeSong(index, song)) this.#songsChanged([index]);
    if (index !== this.selected) return;
    const timings = { pickedAt: this.#pickedAt, edit: this.#editAt };
    this.#pickedAt = null;
    this.#editAt = null;
    this.shown = { collection: this.collection, index, song };
    this.#emit('song', { ...this.shown, timings });
    if (this.jump?.index === index) this.#jumpNow();
  }

  // The warning asked for is shown once, when its song is.
  #jumpNow() {
    const jump = this.jump;
    this.jump = null;
    this.#emit('jump', jump);
  }

  // Shows warning `warning` (its index in the song's warnings) of song
  // `index`: the song is shown, then its part and bar.
  showWarning(index, warning) {
    if (index < 0 || index >= this.songs.length) return;
    this.jump = { index, warning };
    if (this.shown?.collection === this.collection && this.shown.index === index && this.selected === index) {
      this.#jumpNow();
    } else {
      this.select(index);
    }
  }

  // --- the songs the zip holds

  // Ticks or unticks song `index` (on: true, false, or undefined to turn).
  tick(index, on) {
    if (index < 0 || index >= this.songs.length) return;
    const want = on ?? !this.ticked.has(index);
    if (want) this.ticked.add(index);
    else this.ticked.delete(index);
    this.#emit('ticked', { indices: [index] });
  }

  // Unticks every song.
  clearTicks() {
    const indices = [...this.ticked];
    this.ticked.clear();
    this.#emit('ticked', { indices });
  }

  // 'all', 'matching' (the songs the search finds) or 'ticked'.
  setZipSongs(choice) {
    this.zipSongs = choice;
    this.#emit('ticked', { indices: [] });
  }

  // The songs the zip holds: null for all, else their indices in order.
  zipSelection() {
    if (this.zipSongs === 'ticked') return [...this.ticked].sort((a, b) => a - b);
    if (this.zipSongs === 'matching' && this.matching.length !== this.songs.length) return this.matching.slice();
    return null;
  }

  // The MIDI file of a song as the table stands, also while an edit is on
  // its way.
  midiFile(index) {
    return this.#ask('midi', { collection: this.collection, song: index });
  }

  // --- the search

  // Finds songs by number, title or warning.
  setSearch(query) {
    this.search.query = query.trim().toLowerCase();
    this.#filter();
  }

  // Shows only the songs that select voice n (null: all).
  filterByVoice(n) {
    const name = n === null ? '' : this.voiceName(n);
    this.search.voice = n;
    this.search.label = n === null ? '' : `voice ${n + 1}${name ? ` (${name})` : ''}`;
    this.#filter();
  }

  #filter() {
    const { query, voice } = this.search;
    this.matching = [];
    for (let i = 0; i < this.songs.length; ++i) if (songMatches(this.songs[i], query, voice)) this.matching.push(i);
    this.#emit('search');
  }

  // --- progress and the run

  #setProgress(done, total) {
    this.progress = { done, total };
    this.download.progressed();
    this.#emit('progress');
  }

  get converting() {
    return this.progress.total > 0 && this.progress.done < this.progress.total;
  }

  #runArrived(data) {
    if (data.version !== this.version) return;
    this.run = data;
    this.lastRun = data;
    this.#setProgress(this.songs.length, this.songs.length);
    this.#emit('run');
    this.#work();
    for (const { resolve } of this.#runWaiters.splice(0)) resolve();
  }

  // The run of the table as it stands, once every song is converted; it
  // fails when the collection is left before.
  async #currentRun() {
    while (!this.run || this.run.version !== this.version) {
      await new Promise((resolve, reject) => this.#runWaiters.push({ resolve, reject }));
    }
    return this.run;
  }
}
