// The converter's JavaScript interface over its WebAssembly module, the same
// for the page, its worker and Node. The module's own interface is embind's
// (web/bindings/bindings.cpp); this file gives it the documented shape: byte
// inputs of any typed array, null for a file that is not there, and
// nothing returned that points into the module's memory.

import { decodeTimeline } from './timeline.js';

const voiceNumbers = 128;

export class Tonvert {
  #module;

  constructor(module) {
    this.#module = module;
  }

  // Converts a collection as `tonvert <name>.msc` does in a directory that
  // holds <name>.msc, <name>.vce and <name>.vct, each a Uint8Array or null
  // (null: the file is not there). Returns {status, console, files, vct}:
  // console a Uint8Array, files [{name, bytes}] in song order with the MML
  // file name's bytes, vct the voice table file the run wrote, or null.
  // With faithful, as `tonvert --faithful <name>.msc`: MML whose repeats
  // sound as written (the console, status and vct are the same).
  convert({ msc, vce, vct = null, name = 'tune', faithful = false }) {
    return this.#module.convert(String(name), given(msc), given(vce), given(vct), Boolean(faithful));
  }

  // The voice table as the converter reads it from a voice table file: 128
  // entries by voice number (listed number less 1), each {text, octave,
  // volume}, text a Uint8Array or null (the voice change writes "@0").
  readVoiceTable(vct) {
    return this.#module.readVoiceTable(bytesOf(vct));
  }

  // The voice bank's declared voice count and the names of voices 0 to 127
  // (Uint8Array, or null where the bank has no record for the voice).
  voiceNames(vce) {
    return this.#module.voiceNames(bytesOf(vce));
  }

  // For voice numbers 0 to 127: whether a song of the music file selects it.
  usedVoices(msc) {
    const session = this.open({ msc, vce: new Uint8Array(0) });
    try {
      return session.usedVoices();
    } finally {
      session.close();
    }
  }

  // A voice table file line by line as the converter reads it, in the words
  // of `tonvert-dump <name>.vct`: {summary, lines: [{line, skipped, remarks,
  // listing}]}, each a Uint8Array but `skipped` and `remarks`; `line` is the
  // line without its LF, `listing` its part of the listing ("line N: ..."
  // and the hints and notes under it, `remarks` of them). The summary and
  // the listings in order are the listing tonvert-dump prints.
  checkVoiceTable(vct) {
    return this.#module.voiceTableLines(bytesOf(vct));
  }

  // The converter's own names for what it reports, which the page's copies
  // follow: {markKinds, partTypes (by their codes in the timeline rows),
  // keyNames: {major, minor} (by tonic name index), warningKinds: [{name,
  // words}], octaveShiftLabels (for the shifts -128 to 127)}.
  names() {
    return this.#module.names();
  }

  // The size of the module's memory, in bytes. It grows as a run needs
  // more and never shrinks.
  get memoryBytes() {
    return this.#module.HEAPU8.length;
  }

  // Opens a collection for song-by-song conversion: see Session. The inputs
  // and faithful are those of convert() but the voice table file, which
  // Session's setVoiceTable gives.
  open({ msc, vce, vct = null, name = 'tune', faithful = false }) {
    const session = Session.start(this.#module, name);
    session.setFaithful(faithful);
    for (const [which, bytes] of [['msc', bytesOf(msc)], ['vce', bytesOf(vce)]]) {
      session.allocate(which, bytes.length);
      session.inputView(which).set(bytes);
    }
    session.open({ msc: msc != null, vce: vce != null });
    if (vct != null) session.setVoiceTable(vct);
    return session;
  }

  // A session whose inputs the caller fills (the page's worker streams
  // files into it): allocate() and fill each input, then open(). With
  // keepMml false, the session keeps no song's MML file but the one
  // rendered last: mml() renders a song's file again when it is another
  // (the same bytes while the table stands), and result() is not for such a
  // session. faithful: see Session.setFaithful.
  startSession(name = 'tune', { keepMml = true, faithful = false } = {}) {
    const session = Session.start(this.#module, name);
    session.keepMml(keepMml);
    session.setFaithful(faithful);
    return session;
  }
}

// A collection held open in the module: the music file and the voice bank
// stay loaded, the songs are indexed once, and each song is rendered on its
// own against the voice table that setVoiceTable gives. After any series of
// table changes, rendering the stale songs gives what convert() gives with
// the last table: result() is byte for byte the same.
export class Session {
  #native;
  #module;

  static start(module, name) {
    const session = new Session();
    session.#module = module;
    session.#native = new module.Session(String(name));
    return session;
  }

  keepMml(keep) {
    this.#native.keepMml(Boolean(keep));
  }

  // Whether the songs render as `tonvert --faithful` writes them: MML whose
  // repeats sound as written, each pass with the Q, volume, tempo, voice
  // and ties that the music file gives its bars; timelineData(), midi() and
  // result() follow. The default is the exact standard text. Returns how
  // many rendered songs became stale (every one, when it changes).
  setFaithful(faithful) {
    return this.#native.setFaithful(Boolean(faithful));
  }

  // Sizes an input ('msc' or 'vce') to `size` bytes, all zero, to fill
  // before open(). After open() it starts a new collection: the songs are
  // gone (the collection read the inputs in place) until open() again.
  allocate(which, size) {
    this.#native.allocate(which === 'msc' ? 0 : 1, size);
  }

  // A Uint8Array onto an input's bytes in the module's memory, to fill. It
  // is valid until the module next allocates: take a new one after any other
  // call. After open() it too starts a new collection.
  inputView(which) {
    return this.#native.inputView(which === 'msc' ? 0 : 1);
  }

  // The music file input's first `size` bytes are in place, to stay so: the
  // content hash (info.hash) is made over them now, while the caller reads
  // the rest of the file. Optional: open() hashes whatever is left.
  filled(size) {
    this.#native.filled(size);
  }

  // Indexes the songs; `msc` and `vce` say whether each file is there. With
  // `first` or `count`, the session holds a range of the collection's songs
  // (the page's workers share a collection so): the music file input holds
  // the file's 16-byte header and then the records from that of song index
  // `first` on (from its `start`, see songs), and the session has at most
  // `count` songs, numbered and named as in the whole file; info.hash is
  // then "". Song indexes are the session's own, from 0.
  open({ msc, vce, first = 0, count = -1 }) {
    this.#native.open(Boolean(msc), Boolean(vce), first, count);
    const info = this.#native.info();
    this.info = {
      baseName: info.baseName,
      // The music file's content hash (16 hex digits), "" without one.
      hash: info.hash,
      // Why the run stops before its songs: "" (it does not), "no music
      // file", "no voice bank", "not a music file", "header cut".
      stopReason: info.stopReason,
      // The song count of the header, and the songs the run writes.
      declaredSongs: info.declaredSongs,
      songCount: info.songCount,
      // Where the song record chain ends early: the song whose record is
      // "missing" or has a "bad size", which no song from on is written.
      chainEnd: info.chainEnd ? { fault: info.chainEnd, song: info.chainEndSong } : null,
    };
    // [{number, title, parts, cut, name, start}]: title and name (the MML
    // file name) as bytes, parts the record's part count, cut whether the
    // file ends inside the song's record, start where the record starts in
    // the input.
    this.songs = this.#native.songs();
  }

  // Sets the voice table from a voice table file's bytes, or null for none
  // (the run then writes one). Returns {voices, madeStale}: the voice
  // numbers whose entries changed, and how many rendered songs became stale.
  setVoiceTable(vct) {
    return this.#native.setVoiceTable(vct == null ? null : bytesOf(vct));
  }

  get staleCount() {
    return this.#native.staleCount();
  }

  isStale(index) {
    return this.#native.isStale(index);
  }

  // The first stale song from `from` on, wrapping around; -1 when none is.
  nextStale(from = 0) {
    const next = this.#native.nextStale(from);
    return next >= this.songs.length ? -1 : next;
  }

  // Renders song `index` (0 for the first) when stale. Returns {warnings,
  // voices}: the song's warnings in order, [{kind, what, part, line}], and
  // the voice numbers it selects. kind names the warning ('fixNatural',
  // 'skipLoopStart', 'cutEvent', 'missingPartRecord', 'badPartRecordSize',
  // 'partRecordCut', 'songRecordCut'); what is its words (bytes), part the
  // part number (0 for a warning about the song record), line the
  // console's line without its line end (bytes).
  render(index) {
    return this.#native.render(index);
  }

  // The song's MML file with the table as it stands, rendered first when
  // stale (and, with keepMml false, rendered again when it is not the one
  // rendered last).
  mml(index) {
    return this.#native.mml(index);
  }

  // The same without a copy: a view of the module's memory, valid until the
  // module next allocates or renders.
  mmlView(index) {
    return this.#native.mmlView(index);
  }

  // The song's timeline as its MML file plays with the voice table as it
  // stands, in its row form: an Int32Array (web/lib/timeline.js decodes it;
  // a worker can transfer it), with where its notes, rests, bars and
  // warnings stand in that MML file. Made from the song's record, rendered
  // or not; nothing of it is kept.
  timelineData(index) {
    return this.#native.timelineData(index);
  }

  // timelineData decoded: {title, tempos, parts, end, cut, mml} (see
  // web/lib/timeline.js).
  timeline(index) {
    return decodeTimeline(this.timelineData(index));
  }

  // The song's MIDI file (Uint8Array): the bytes `tonvert --midi` (with
  // --faithful in a faithful session) writes for it with the same voice
  // table file.
  midi(index) {
    return this.#native.midi(index);
  }

  // The same without a copy: a view of the module's memory, valid until the
  // module next allocates or makes a MIDI file.
  midiView(index) {
    return this.#native.midiView(index);
  }

  // The whole run, every stale song rendered first: {status, console,
  // files, vct} as convert() returns them.
  result() {
    return this.#native.result();
  }

  // {status, console, vct} of result() without the files, for a caller
  // that keeps the songs where they are. `tail`: for a session of the first
  // songs, what the later songs add to the run as other sessions hold them,
  // {console: their consoleParts in order, voices: the voice numbers they
  // select}.
  summary(tail = null) {
    return this.#native.summary(tail);
  }

  // What this session's songs add to the run's console (a Uint8Array):
  // their warnings' lines, and where the song record chain ends when it
  // ends in them. Every stale song is rendered first.
  consolePart() {
    return this.#native.consolePart();
  }

  // 128 flags: whether a song selects voice n (every stale song rendered).
  usedVoices() {
    const used = new Array(voiceNumbers).fill(false);
    for (const n of this.#native.usedVoices()) used[n] = true;
    return used;
  }

  // The voice bank's count and names, as Tonvert.voiceNames gives them.
  voiceNames() {
    return this.#native.voiceNames();
  }

  // How many songs were rendered since open().
  get renders() {
    return this.#native.renders();
  }

  // Frees the module's memory of the session.
  close() {
    this.#native?.delete();
    this.#native = null;
  }
}

function bytesOf(value) {
  if (value == null) return new Uint8Array(0);
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new TypeError('tonvert: expected a Uint8Array');
}

// An input file that may be missing: null or undefined is no file.
function given(value) {
  return value == null ? null : bytesOf(value);
}

// Makes the converter from the module's factory (the emscripten glue).
export async function makeTonvert(createModule) {
  return new Tonvert(await createModule());
}
