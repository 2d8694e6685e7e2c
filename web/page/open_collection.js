// The collection a converter worker holds open: a Session of the
// WebAssembly module with the music file and the voice bank streamed into
// it, and each song's MML file as last rendered. Each MML file is kept
// deflated, with its size and CRC, as it goes into a zip: the page's process
// holds the music file once and the MML files at less than half their size,
// and the zip needs no compression.
import { deflateSync, inflateSync } from '../node_modules/fflate/esm/browser.js';

import { crc32 } from './crc32.js';

const batchMs = 8;
const reportMs = 50;

// A request about a collection that is no longer open: it fails, and
// nothing else does.
export class NotOpen extends Error {
  constructor(message = 'the collection is no longer open') {
    super(message);
  }
}

export class OpenCollection {
  #notify;
  #rendered = [];   // what the songs rendered since the last report say
  #reportedAt = 0;

  // session: from startSession; id: the page's number for the collection;
  // notify(name, fields): a notification about it.
  constructor(session, id, notify) {
    this.session = session;
    this.id = id;
    this.#notify = notify;
    this.kept = [];          // per song: its MML file as last rendered, {deflated, size, crc}
    this.shown = 0;          // the song the page shows, rendered first
    this.version = 0;        // the table version the songs are rendered with
    this.tableSet = false;   // the page gave the table: songs may be rendered
    this.reportedRun = false;
  }

  // Streams the files (File or null) into the session's inputs, chunk by
  // chunk straight into the module's memory, and indexes the songs.
  async open({ msc, vce }) {
    await this.#fill('msc', msc);
    await this.#fill('vce', vce);
    this.session.open({ msc: msc != null, vce: vce != null });
  }

  async #fill(which, file) {
    this.session.allocate(which, file ? file.size : 0);
    if (!file) return;
    let at = 0;
    const reader = file.stream().getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const room = Math.min(value.length, file.size - at);
      this.session.inputView(which).set(value.subarray(0, room), at);
      at += room;
    }
  }

  get songCount() {
    return this.session.songs.length;
  }

  // Whether songs wait to be rendered with the table as it stands.
  get hasStale() {
    return this.tableSet && this.session.staleCount > 0;
  }

  // Whether the run of this table version is still to be told.
  get runDue() {
    return this.tableSet && !this.reportedRun;
  }

  // Sets the voice table of `version`; the shown song, when the change made
  // it stale, is rendered at once and answered with. [answer, transfer].
  setTable({ version, vct, song }) {
    this.version = version;
    this.shown = song;
    this.tableSet = true;
    const change = this.session.setVoiceTable(vct);
    // The run is told again for every version, also one that changed no
    // song: whether there is a voice table file changes the run's messages.
    this.reportedRun = false;
    const [shown, transfer] = song < this.songCount && this.session.isStale(song) ? this.song(song) : [null, []];
    return [{ version, stale: this.session.staleCount, total: this.songCount, changed: change.voices, shown }, transfer];
  }

  // The song the page shows from now on: [song or null, transfer].
  show(index) {
    this.shown = index;
    return index < this.songCount ? this.song(index) : [null, []];
  }

  // What the page shows of a song, its buffers to transfer: [song, transfer].
  song(index) {
    const mml = this.mml(index);
    const timeline = this.session.timelineData(index);
    const midi = this.session.midi(index);
    const song = { ...this.#songData(index), mml, timeline, midi };
    return [{ index, version: this.version, song }, [mml.buffer, timeline.buffer, midi.buffer]];
  }

  // A song's number, messages and voices, rendering it first when stale;
  // its MML file is then kept.
  #songData(index) {
    const stale = this.session.isStale(index);
    const { warnings, voices } = this.session.render(index);
    if (stale) {
      const mml = this.session.mmlView(index);
      this.kept[index] = { deflated: deflateSync(mml, { level: 1 }), size: mml.length, crc: crc32(mml) };
    }
    return { number: this.session.songs[index].number, warnings, voices };
  }

  // The song's MML file as it stands: rendered now when stale.
  mml(index) {
    if (this.session.isStale(index)) {
      this.#songData(index);
      return this.session.mml(index);
    }
    const kept = this.kept[index];
    return inflateSync(kept.deflated, { out: new Uint8Array(kept.size) });
  }

  // Renders stale songs for a few milliseconds, from the shown song on.
  // What they say goes to the page at most every reportMs, and when none is
  // left stale: fewer, larger messages leave the page's thread free.
  renderBatch() {
    const started = performance.now();
    for (let index = this.session.nextStale(this.shown); index >= 0; index = this.session.nextStale(index)) {
      const { number, warnings, voices } = this.#songData(index);
      this.#rendered.push({ index, number, warnings, voices });
      if (performance.now() - started >= batchMs) break;
    }
    const stale = this.session.staleCount;
    if (stale === 0 || performance.now() - this.#reportedAt >= reportMs) {
      this.#notify('rendered', { songs: this.#rendered, stale, total: this.songCount, version: this.version });
      this.#rendered = [];
      this.#reportedAt = performance.now();
    }
  }

  reportRun() {
    this.reportedRun = true;
    this.#notify('run', { version: this.version, ...this.session.summary() });
  }

  notify(name, fields) {
    this.#notify(name, fields);
  }

  close() {
    this.session.close();
  }
}
