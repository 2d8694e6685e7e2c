// The page's converter, off the main thread. It holds the open collection
// (a Session of the WebAssembly module, with the music file and the voice
// bank loaded), renders first the song the page shows and then the stale
// songs in short batches, so that a message from the page never waits long.
// Each song's MML file is kept deflated, with its size and CRC, as it goes
// into a zip: the page's process holds the music file once and the MML
// files at less than half their size, and the zip needs no compression.
//
// Messages from the page, by type, and what they answer:
//   open   {session, files: {msc, vce} (File or null), name, vct (bytes or null)}
//          → opened {info, songs, names, vct: {entries, check} or null}
//   table  {session, version, bytes (a voice table file, or null for none), preview}
//          → song (when the shown song changed), applied {version, stale, total}
//   show   {session, index}        → song
//   file   {session, id, index}    → file {id, bytes}: the song's MML file
//   midi   {session, id, index}    → midi {id, bytes}: the song's MIDI file
//   zip    {session, id, version, vct, midi}
//          → zip {id, blob}, once no song is stale; with midi, each song's
//          MIDI file beside its MML file
//   read   {id, vct}               → read {id, entries, check}
//   close  {}                      → nothing: the collection is let go
// and unasked: ready (the module is loaded); rendered {songs: [{index,
// number, warnings, voices}], stale, total} at most every 50 ms; run
// {version, status, console, vct} when no song is stale; progress {what,
// done, total, midi} while zipping; error {message, id, of, fatal, retry}:
// fatal when the module failed (a new one is loaded), retry when a zip was
// asked for with a table version that an edit has since replaced (the page
// asks again with the table as it stands), else a request that came too
// late. `session` is the page's number for a collection: every message
// about one carries it.
//
// A song message is {index, version, song}: `song` holds what the page
// shows of one song, {number, warnings, voices, mml, timeline, midi}:
// timeline the song's timeline as rows of words (an Int32Array, see
// web/lib/timeline.js) and midi its MIDI file, both made for the shown song
// alone and handed over with the MML file (their buffers are transferred).
import { Zip, ZipDeflate, deflateSync, inflateSync } from '../node_modules/fflate/esm/browser.js';

import { savedFileName } from './byte_text.js';
import { crc32 } from './crc32.js';
import { loadTonvert } from './tonvert.js';

const batchMs = 8;
const reportMs = 50;

let converter = loadTonvert();
converter.then(() => self.postMessage({ type: 'ready' }));
// For the checks: the module's memory in bytes.
self.tonvertMemory = async () => (await converter).memoryBytes;

let session = null;
let sessionId = null;     // the page's number for the open collection, on every message about it
let store = [];          // per song: its MML file as last rendered, {deflated, size, crc}
let preview = 0;         // the song the page shows
let version = 0;         // the table version the songs are rendered with
let tableSet = false;    // the page gave the table: songs may be rendered
let reportedRun = false; // the run of this version was reported
const inbox = [];
const afterStale = [];   // jobs that wait until no song is stale
let running = false;

// A message about the open collection, marked as such: the page drops the
// ones about a collection it has left.
function post(message, transfer = []) {
  self.postMessage({ ...message, session: sessionId }, transfer);
}

self.onmessage = (event) => {
  inbox.push(event.data);
  pump();
};

// A pause that lets the page's messages in: a task of low priority, which
// runs after the messages that wait.
function yieldToEvents() {
  if (globalThis.scheduler?.postTask) return scheduler.postTask(() => {}, { priority: 'background' });
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Handles the messages in order; between them renders the stale songs and
// runs the jobs that wait for them.
async function pump() {
  if (running) return;
  running = true;
  try {
    for (;;) {
      if (inbox.length > 0) {
        const message = inbox.shift();
        await attempt(() => handle(message), message);
      } else if (session && tableSet && session.staleCount > 0) {
        await attempt(renderBatch, null);
        await yieldToEvents();
      } else if (afterStale.length > 0) {
        // A job runs in slices: it answers true when it is done, and the
        // page's messages get in between its slices.
        const job = afterStale[0];
        let done = true;
        await attempt(async () => {
          done = await job.run();
        }, job.message);
        if (done) {
          if (afterStale[0] === job) afterStale.shift();
        } else {
          await yieldToEvents();
        }
      } else {
        if (session && tableSet && !reportedRun) await attempt(reportRun, null);
        break;
      }
    }
  } finally {
    running = false;
  }
}

// A request about a collection that is no longer open: it fails, and
// nothing else does.
class NotOpen extends Error {}

// A zip asked for with a table version that an edit has since replaced:
// it fails the same way, and the page asks again.
class TableChanged extends NotOpen {}

// The requests that wait for the songs of a collection being left fail.
function dropWaiting() {
  for (const { message } of afterStale.splice(0)) {
    self.postMessage({ type: 'error', message: 'the collection is no longer open', id: message.id, of: message.type,
      fatal: false });
  }
}

// A failure of the module leaves it unusable: a new one is made and the
// page is told, so that it can open the files again.
async function attempt(work, message) {
  try {
    await work();
  } catch (error) {
    if (error instanceof NotOpen) {
      self.postMessage({ type: 'error', message: error.message, id: message?.id ?? null, of: message?.type, fatal: false,
        retry: error instanceof TableChanged });
      return;
    }
    try {
      session?.close();
    } catch {
      // gone with the module
    }
    session = null;
    store = [];
    dropWaiting();
    converter = loadTonvert();
    self.postMessage({ type: 'error', message: String(error?.message ?? error), id: message?.id ?? null,
      of: message?.type ?? null, fatal: true });
  }
}

async function handle(message) {
  switch (message.type) {
    case 'open':
      return open(message);
    case 'table':
      return message.session === sessionId ? setTable(message) : undefined;
    case 'show':
      if (message.session !== sessionId) return undefined;
      preview = message.index;
      if (session && preview < session.songs.length) postSong(preview);
      return undefined;
    case 'file': {
      openOnly(message);
      const bytes = mmlOf(message.index);
      post({ type: 'file', id: message.id, bytes }, [bytes.buffer]);
      return undefined;
    }
    case 'midi': {
      openOnly(message);
      const bytes = session.midi(message.index);
      post({ type: 'midi', id: message.id, bytes }, [bytes.buffer]);
      return undefined;
    }
    case 'zip':
      openOnly(message);
      afterStale.push({ run: zipJob(message), message });
      return undefined;
    case 'close':
      session?.close();
      session = null;
      sessionId = null;
      store = [];
      dropWaiting();
      return undefined;
    case 'read':
      self.postMessage({ type: 'read', id: message.id, ...readTable(await converter, message.vct) });
      return undefined;
    default:
      throw new Error(`unknown message ${message.type}`);
  }
}

// A request about a collection that is no longer open fails.
function openOnly(message) {
  if (!session || message.session !== sessionId) throw new NotOpen('the collection is no longer open');
}

function readTable(t, vct) {
  return { entries: t.readVoiceTable(vct), check: t.checkVoiceTable(vct) };
}

// Streams a file into the session's input buffer, chunk by chunk straight
// into the module's memory.
async function fill(which, file) {
  session.allocate(which, file ? file.size : 0);
  if (!file) return;
  let at = 0;
  const reader = file.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const room = Math.min(value.length, file.size - at);
    session.inputView(which).set(value.subarray(0, room), at);
    at += room;
  }
}

async function open({ files, name, vct, session: id }) {
  const t = await converter;
  session?.close();
  sessionId = id;
  session = t.startSession(name, { keepMml: false });
  store = [];
  rendered = [];
  dropWaiting();
  tableSet = false;
  reportedRun = false;
  preview = 0;
  version = 0;
  await fill('msc', files.msc);
  await fill('vce', files.vce);
  session.open({ msc: files.msc != null, vce: files.vce != null });
  post({
    type: 'opened',
    info: session.info,
    songs: session.songs,
    names: session.voiceNames(),
    vct: vct ? readTable(t, vct) : null,
  });
}

async function setTable({ version: asked, bytes, preview: shown }) {
  if (!session) return;
  version = asked;
  preview = shown;
  tableSet = true;
  const change = session.setVoiceTable(bytes);
  // The run is told again for every version, also one that changed no
  // song: whether there is a voice table file changes the run's messages.
  reportedRun = false;
  if (preview < session.songs.length && session.isStale(preview)) postSong(preview);
  post({ type: 'applied', version, stale: session.staleCount, total: session.songs.length,
    changed: change.voices });
}

// A song's number, messages and voices, rendering it first when stale;
// its MML file is then kept.
function songData(index) {
  const stale = session.isStale(index);
  const { warnings, voices } = session.render(index);
  if (stale) {
    const mml = session.mmlView(index);
    store[index] = { deflated: deflateSync(mml, { level: 1 }), size: mml.length, crc: crc32(mml) };
  }
  return { number: session.songs[index].number, warnings, voices };
}

// The song's MML file as it stands: rendered now when stale.
function mmlOf(index) {
  if (session.isStale(index)) {
    songData(index);
    return session.mml(index);
  }
  const kept = store[index];
  return inflateSync(kept.deflated, { out: new Uint8Array(kept.size) });
}

function postSong(index) {
  const mml = mmlOf(index);
  const timeline = session.timelineData(index);
  const midi = session.midi(index);
  const song = { ...songData(index), mml, timeline, midi };
  post({ type: 'song', index, version, song }, [mml.buffer, timeline.buffer, midi.buffer]);
}

// Renders stale songs for a few milliseconds. What they say goes to the page
// at most every reportMs, and when none is left stale: fewer, larger
// messages leave the page's thread free.
let rendered = [];
let reportedAt = 0;
function renderBatch() {
  const started = performance.now();
  for (let index = session.nextStale(preview); index >= 0; index = session.nextStale(index)) {
    const { number, warnings, voices } = songData(index);
    rendered.push({ index, number, warnings, voices });
    if (performance.now() - started >= batchMs) break;
  }
  const stale = session.staleCount;
  if (stale === 0 || performance.now() - reportedAt >= reportMs) {
    post({ type: 'rendered', songs: rendered, stale, total: session.songs.length, version });
    rendered = [];
    reportedAt = performance.now();
  }
}

function reportRun() {
  reportedRun = true;
  post({ type: 'run', version, ...session.summary() });
}

// The zip of every MML file and the voice table file, as tonvert lays them
// out beside the music file: <name>/NN Title.mml and <name>.vct; with
// `midi`, each song's MIDI file as tonvert --midi writes it beside its MML
// file (<name>/NN Title.mid). `vct`: the voice table file to put in, or null
// for the one the run wrote; it belongs to the table version `version`, so
// a zip whose version an edit has replaced is asked for again. The MML files
// go in as they are kept, deflated; the MIDI files are made as the zip goes,
// deflated as fast as deflate goes (they are five times the MML's size).
// A job in slices of about batchMs (see pump).
function zipJob(message) {
  let zip = null;
  return () => {
    openOnly(message);
    if (message.version !== version) throw new TableChanged('the voice table changed meanwhile');
    zip ??= startZip(message);
    return zip();
  };
}

function startZip({ id, vct, midi = false }) {
  const chunks = [];
  let failure = null;
  const archive = new Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const base = session.info.baseName;
  const total = session.songs.length;
  const mtime = new Date();
  let next = 0;
  let shownAt = performance.now();
  return () => {
    const until = performance.now() + batchMs;
    for (; next < total && performance.now() < until; ++next) {
      const { deflated, size, crc } = store[next];
      const name = session.songs[next].name;
      const entry = { filename: `${base}/${savedFileName(name)}`, size, crc, compression: 8, mtime };
      archive.add(entry);
      entry.ondata(null, deflated, true);
      if (midi) {
        // The MML file's name with .mid for .mml, as tonvert --midi names it.
        const midiName = Uint8Array.from(name);
        midiName.set([0x2e, 0x6d, 0x69, 0x64], name.length - 4);
        const file = new ZipDeflate(`${base}/${savedFileName(midiName)}`, { level: 1 });
        file.mtime = mtime;
        archive.add(file);
        file.push(session.midi(next), true);
      }
    }
    if (failure) throw failure;
    if (next < total) {
      if (performance.now() - shownAt > 100) {
        post({ type: 'progress', what: 'zipping', done: next, total, midi });
        shownAt = performance.now();
      }
      return false;
    }
    const table = vct ?? session.summary().vct;
    if (table) {
      const entry = new ZipDeflate(`${base}.vct`, { level: 6 });
      archive.add(entry);
      entry.push(table, true);
    }
    archive.end();
    if (failure) throw failure;
    post({ type: 'zip', id, blob: new Blob(chunks, { type: 'application/zip' }) });
    return true;
  };
}
