// The songs a converter worker holds open: a Session of the WebAssembly
// module with the voice bank and the music file streamed into it (for one
// of several workers, the file's header and the records of a range of its
// songs), and each of its songs' MML file as last rendered. Each MML file is
// kept as a zip entry holds it (zip_entry.js): deflated, with its size and
// CRC. So the page's process holds the music file once and the MML files
// at less than half their size, and the zip needs no compression.
// Rendering a song gives what the page lists of it (warnings, voices) as
// values; its MML file is not kept then: deflating takes longer than
// rendering, so the files are rendered again and deflated once no
// song waits to be rendered and the run is told (or at once, those a zip or
// a download asks for). The songs are converted sooner, and no MML file is
// held but deflated.
//
// Songs are named by their index in the collection; this worker's are
// `first` to `first + songCount - 1`.
import { inflateSync } from '../node_modules/fflate/esm/browser.js';
import { zipEntry } from './zip_entry.js';

const batchMs = 8;
const reportMs = 250;
// What the music file is read in, a chunk at a time.
const chunkSize = 1 << 20;

// A request about a collection that is no longer open: it fails, and
// nothing else does.
export class NotOpen extends Error {
  constructor(message = 'the collection is no longer open') {
    super(message);
  }
}

export class OpenCollection {
  #notify;
  #deflateFrom;     // every song before it is kept deflated
  #rendered = [];   // what the songs rendered since the last report say
  #reportedAt = 0;

  // session: from startSession; id: the page's number for the collection;
  // notify(name, fields): a notification about it.
  constructor(session, id, notify) {
    this.session = session;
    this.id = id;
    this.#notify = notify;
    this.first = 0;          // the index of this worker's first song in the collection
    this.narrowTo = null;    // the range of the fresh worker that takes its place, from the first voice table on
    // Per song of this worker: its MML file as last rendered, deflated
    // ({deflated, size, crc}), or null until it is.
    this.kept = [];
    this.#deflateFrom = 0;
    this.shown = 0;          // this worker's song to render first
    this.version = 0;        // the table version the songs are rendered with
    this.tableSet = false;   // the page gave the table: songs may be rendered
    this.reportedRun = false;
    this.deflateAsRendered = false;  // each song's MML file deflated as it is rendered (a zip waits)
  }

  // Streams the files (File, Blob or null) into the session's inputs, chunk
  // by chunk straight into the module's memory, and indexes the songs. With
  // a range {first, count} the music file is the header and the records
  // from song `first` on, and the worker holds `count` songs (-1: to the end
  // of the file).
  async open({ msc, vce }, range = null) {
    await this.#fill('msc', msc, range === null);
    await this.#fill('vce', vce);
    this.first = range?.first ?? 0;
    this.session.open({ msc: msc != null, vce: vce != null, first: this.first, count: range?.count ?? -1 });
    this.kept = new Array(this.songCount).fill(null);
  }

  // hash: the music file's content hash is made as it comes (a range has
  // none). Where the file's stream lets the reader give the buffer, each
  // chunk is read into the same one, so that reading leaves no buffers for
  // the garbage collector (the music file's size of them).
  async #fill(which, file, hash = false) {
    this.session.allocate(which, file ? file.size : 0);
    if (!file) return;
    let at = 0;
    const put = (bytes) => {
      const room = Math.min(bytes.length, file.size - at);
      this.session.inputView(which).set(bytes.subarray(0, room), at);
      at += room;
      if (hash) this.session.filled(at);
    };
    const stream = file.stream();
    let reader = null;
    try {
      reader = stream.getReader({ mode: 'byob' });
    } catch {
      reader = stream.getReader();
    }
    let buffer = reader instanceof ReadableStreamBYOBReader ? new ArrayBuffer(chunkSize) : null;
    for (;;) {
      const { done, value } = await (buffer ? reader.read(new Uint8Array(buffer)) : reader.read());
      if (done) break;
      put(value);
      if (buffer) buffer = value.buffer;
    }
  }

  get songCount() {
    return this.session.songs.length;
  }

  // The session's own index of a song of the collection; a song this
  // worker does not hold is refused.
  #local(index) {
    const local = index - this.first;
    if (!(local >= 0 && local < this.songCount)) throw new RangeError(`song ${index} is not held here`);
    return local;
  }

  #holds(index) {
    return index - this.first >= 0 && index - this.first < this.songCount;
  }

  // Whether songs wait to be rendered with the table as it stands.
  get hasStale() {
    return this.tableSet && this.session.staleCount > 0;
  }

  // Whether this table version's part of the run is still to be told.
  get runDue() {
    return this.tableSet && !this.reportedRun;
  }

  // Sets the voice table of `version`; the song shown, when this worker
  // holds it and the change made it stale, is rendered at once and answered
  // with. [answer, transfer].
  setTable({ version, vct, faithful = false, song }) {
    this.version = version;
    this.tableSet = true;
    this.session.setFaithful(faithful);
    const change = this.session.setVoiceTable(vct);
    // The run is told again for every version, also one that changed no
    // song: whether there is a voice table file changes the run's messages.
    this.reportedRun = false;
    let shown = null;
    let transfer = [];
    if (this.#holds(song)) {
      this.shown = song - this.first;
      if (this.session.isStale(this.shown)) [shown, transfer] = this.song(song);
    }
    return [{ version, stale: this.session.staleCount, total: this.songCount, changed: change.voices, shown }, transfer];
  }

  // The song the page shows from now on: [song or null, transfer].
  show(index) {
    if (index >= this.first + this.songCount) return [null, []];
    this.shown = this.#local(index);
    return this.song(index);
  }

  // What the page shows of a song, its buffers to transfer: [song, transfer].
  song(index) {
    const mml = this.mml(index);
    const local = this.#local(index);
    const timeline = this.session.timelineData(local);
    const midi = this.session.midi(local);
    const song = { ...this.#songData(local), mml, timeline, midi };
    return [{ index, version: this.version, song }, [mml.buffer, timeline.buffer, midi.buffer]];
  }

  // A song's number, messages and voices, rendering it first when stale;
  // its MML file is then deflated anew.
  #songData(local) {
    const { number } = this.session.songs[local];
    if (this.session.isStale(local)) {
      this.kept[local] = null;
      this.#deflateFrom = Math.min(this.#deflateFrom, local);
    }
    const { warnings, voices } = this.session.render(local);
    return { number, warnings, voices };
  }

  // The song's MML file as it stands (a copy, which the caller hands over):
  // rendered now when stale or not kept.
  mml(index) {
    const local = this.#local(index);
    if (this.session.isStale(local)) this.#songData(local);
    const kept = this.kept[local];
    return kept ? inflateSync(kept.deflated, { out: new Uint8Array(kept.size) }) : this.session.mml(local);
  }

  // The song's MML file as its zip entry holds it: {deflated, size, crc}.
  entry(index) {
    const local = this.#local(index);
    if (this.session.isStale(local)) this.#songData(local);
    return this.#deflated(local);
  }

  #deflated(local) {
    // Deflated straight from the module's memory, which nothing changes
    // meanwhile.
    this.kept[local] ??= zipEntry(this.session.mmlView(local));
    return this.kept[local];
  }

  // Whether MML files wait to be deflated: only once every song is
  // rendered with the table as it stands.
  get hasUndeflated() {
    return !this.hasStale && this.tableSet && this.#nextUndeflated();
  }

  #nextUndeflated() {
    while (this.#deflateFrom < this.kept.length && this.kept[this.#deflateFrom]) ++this.#deflateFrom;
    return this.#deflateFrom < this.kept.length;
  }

  // Renders the MML files not kept again and deflates them, for a few
  // milliseconds.
  deflateBatch() {
    const started = performance.now();
    while (this.#nextUndeflated() && performance.now() - started < batchMs) this.#deflated(this.#deflateFrom);
  }

  // The song's MIDI file, made now with the table as it stands.
  midi(index) {
    return this.session.midi(this.#local(index));
  }

  // The same as its zip entry holds it: {deflated, size, crc}, deflated
  // straight from the module's memory (a view that holds until the module
  // next makes a MIDI file or allocates).
  midiEntry(index) {
    return zipEntry(this.session.midiView(this.#local(index)));
  }

  // Renders stale songs for a few milliseconds, from the shown song on.
  // What they say goes to the page at most every reportMs, and when none is
  // left stale: fewer, larger messages leave the page's thread free.
  renderBatch() {
    const started = performance.now();
    for (let local = this.session.nextStale(this.shown); local >= 0; local = this.session.nextStale(local)) {
      const { number, warnings, voices } = this.#songData(local);
      if (this.deflateAsRendered) this.#deflated(local);
      this.#rendered.push({ index: this.first + local, number, warnings, voices });
      if (performance.now() - started >= batchMs) break;
    }
    const stale = this.session.staleCount;
    if (stale === 0 || performance.now() - this.#reportedAt >= reportMs) {
      this.#notify('rendered', { songs: this.#rendered, stale, total: this.songCount, version: this.version });
      this.#rendered = [];
      this.#reportedAt = performance.now();
    }
  }

  // Tells that this worker's songs are converted with the table version as
  // it stands: what they add to the run's console and the voices they
  // select. The run itself is the first worker's (run()).
  reportRun() {
    this.reportedRun = true;
    const voices = this.session.usedVoices().flatMap((used, n) => (used ? [n] : []));
    this.#notify('converted', { version: this.version, console: this.session.consolePart(), voices });
  }

  // The run of the collection, from this worker's songs (the first ones)
  // and `tail`, what the other workers' songs add ({console, voices}, or
  // null when there are none): {version, status, console, vct}.
  run(tail) {
    return { version: this.version, ...this.session.summary(tail) };
  }

  notify(name, fields) {
    this.#notify(name, fields);
  }

  close() {
    this.session.close();
  }
}
