// The page's side of its converter workers (worker_protocol.js): request()
// sends a request and gives a promise of its answer, which rejects with a
// RequestFailed when the request fails; on() listens to the notifications.
// Requests name the collection and the song they are about, never a
// worker: behind this client stand a pool of workers, one per core (at
// most four), sharing one compiled module, and the page sees one.
//
// A collection of many songs is split into ranges of about the same size
// in bytes, one per worker. The first worker opens the whole music file (it
// answers the page with the collection's songs) and answers the first
// voice table from it, with the song the page shows first; then a fresh
// worker takes its place with the first range, and the first worker is
// ended, which lets the memory of the whole file go at once (a module's
// memory never shrinks, and one let go waits for the garbage collector).
// Each worker holds the file's header and the records of its own range. A
// request about one song goes to the worker that holds it; a new voice
// table goes to all, and each converts its songs in the background. What
// the workers tell comes to the page as from one: the songs converted and
// how many are left, the run once every worker's songs are converted (the
// first worker makes it, with what the others' songs add), a zip's
// progress. A zip is made of each worker's part, in song order
// (zip_writer.js).
import { RequestFailed, request } from './worker_protocol.js';
import { writeZip } from './zip_writer.js';

// Songs a worker is worth starting for.
const songsPerWorker = 32;
// While voice table edits come this close together (typing), only the
// worker holding the song shown converts: the others wait for a pause, so
// that a core stays free for the page to show the song.
const settleMs = 250;
// The header of a music file, which each range's input starts with.
const headerSize = 16;

export function defaultWorkers() {
  return Math.max(1, Math.min(4, globalThis.navigator?.hardwareConcurrency ?? 1));
}

export class WorkerClient {
  #workers = [];           // [{port}]
  #makeWorker;
  #module = null;          // the compiled module, once the first worker has it
  #pending = new Map();    // id → {resolve, reject, worker}: worker one of #workers
  #nextId = 1;
  #listeners = new Map();  // notification → [listener]
  #open = null;            // the collection the workers hold, see #split

  // makeWorker(): a worker, which speaks the protocol; `workers`: how many.
  // The first compiles the converter's module, and the others share it.
  constructor(makeWorker, { workers = defaultWorkers() } = {}) {
    this.#makeWorker = makeWorker;
    for (let w = 0; w < workers; ++w) this.#workers.push(this.#start(w));
    const loaded = this.#send(0, 'load', { module: null }).then((module) => {
      this.#module = module;
      return Promise.all(this.#workers.slice(1).map((_, w) => this.#send(w + 1, 'load', { module })));
    });
    loaded.then(() => this.#emit('ready', { notify: 'ready', collection: null }), () => {});
  }

  // A worker to stand at place w. What a worker says once another has
  // taken its place is not heard, but for the answers to what it was asked.
  #start(w) {
    const port = this.#makeWorker();
    const worker = { port };
    port.onmessage = ({ data }) => this.#received(w, worker, data);
    // An error the worker did not catch (it could not load, say): what
    // waits for it fails, and the listeners of "stopped" hear it.
    port.onerror = (event) => {
      event.preventDefault();
      const message = event.message || 'unknown error';
      for (const [id, pending] of [...this.#pending]) {
        if (pending.worker !== worker) continue;
        this.#pending.delete(id);
        pending.reject(new RequestFailed({ message, fatal: true }));
      }
      // One not yet in the pool is told when it takes its place.
      worker.failed = message;
      if (this.#workers[w] === worker) this.#emit('stopped', { message });
    };
    return worker;
  }

  // How many workers stand behind the client.
  get workers() {
    return this.#workers.length;
  }

  // For the checks: the ranges of the collection held, [{first, count}],
  // one per worker that holds songs of it.
  get ranges() {
    return (this.#open?.ranges ?? []).map(({ first, count }) => ({ first, count }));
  }

  // Asks `type` with its fields ({collection, song, ...}); `transfer`: the
  // buffers to hand over rather than copy.
  request(type, fields = {}, transfer = []) {
    const held = this.#open && fields.collection === this.#open.collection ? this.#open : null;
    switch (type) {
      case 'open':
        return this.#openCollection(fields, transfer);
      case 'table':
        return held ? this.#setTable(held, fields) : this.#send(0, type, fields, transfer);
      case 'show':
      case 'file':
      case 'midi':
        return held ? this.#post(held, held.owner(fields.song), type, fields, transfer) : this.#send(0, type, fields, transfer);
      case 'zip':
        return held ? this.#zip(held, fields) : this.#send(0, type, fields, transfer);
      case 'close':
        this.#leave();
        return Promise.all(this.#workers.map((_, w) => this.#send(w, type, fields))).then(() => null);
      default:
        return this.#send(0, type, fields, transfer);
    }
  }

  // Calls listener(fields) for each notification of that name ("stopped"
  // too: a worker failed outside any request).
  on(name, listener) {
    this.#listeners.set(name, [...(this.#listeners.get(name) ?? []), listener]);
  }

  #emit(name, fields) {
    for (const listener of this.#listeners.get(name) ?? []) listener(fields);
  }

  // A request about the collection held, posted to worker w after those
  // asked of it before and once `after` (a promise) is settled. One that
  // comes to be posted after the collection was left fails.
  #post(held, w, type, fields, transfer = [], after = null) {
    // Anything but a voice table asks the tables waiting for a pause now.
    if (type !== 'table') held.settled?.resolve();
    let answer;
    const posted = Promise.all([held.queue[w], after]).then(() => {
      answer = this.#open === held ? this.#send(w, type, fields, transfer)
        : Promise.reject(new RequestFailed({ message: 'the collection is no longer open' }));
    });
    held.queue[w] = posted;
    return posted.then(() => answer);
  }

  #send(w, type, fields, transfer = []) {
    return this.#sendTo(this.#workers[w], type, fields, transfer);
  }

  #sendTo(worker, type, fields, transfer = []) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, worker });
      worker.port.postMessage(request(id, type, fields), transfer);
    });
  }

  // Ends a worker that is not in the pool: what it was asked and has not
  // answered fails.
  #end(worker) {
    worker.port.terminate?.();
    for (const [id, pending] of [...this.#pending]) {
      if (pending.worker !== worker) continue;
      this.#pending.delete(id);
      pending.reject(new RequestFailed({ message: 'the worker was ended' }));
    }
  }

  #received(w, worker, data) {
    if (data.notify !== undefined) {
      if (this.#workers[w] === worker) this.#notified(w, data);
      return;
    }
    const pending = this.#pending.get(data.id);
    if (!pending) return;
    this.#pending.delete(data.id);
    if (data.failure) pending.reject(new RequestFailed(data.failure));
    else pending.resolve(data.result);
  }

  #notified(w, data) {
    const held = this.#open && data.collection === this.#open.collection ? this.#open : null;
    if (!held || held.ranges.length === 1) {
      // One worker holds the collection: its notifications are the page's,
      // but for its part of the run, which it makes itself.
      if (data.notify === 'converted' && held) this.#askRun(held, data.version, null);
      else if (data.notify !== 'converted') this.#emit(data.notify, data);
      return;
    }
    switch (data.notify) {
      case 'rendered':
        held.stale[w] = data.stale;
        this.#emit('rendered', { ...data, stale: sum(held.stale), total: held.songCount });
        break;
      case 'progress':
        held.zipped[w] = data.done;
        this.#emit('progress', { ...data, done: sum(held.zipped), total: held.zipTotal });
        break;
      case 'converted':
        held.converted[w] = data;
        this.#runWhenConverted(held);
        break;
      default:
        this.#emit(data.notify, data);
    }
  }

  // --- a collection in ranges

  // Lets the collection held go: what waits for its run fails.
  #leave() {
    if (this.#open) this.#dropWaiters(this.#open, { message: 'the collection is no longer open' });
    // A fresh worker not yet in the pool goes with it.
    if (this.#open?.fresh) this.#end(this.#open.fresh);
    this.#open = null;
  }

  async #openCollection(fields, transfer) {
    this.#leave();
    const opened = await this.#send(0, 'open', fields, transfer);
    const held = this.#split(fields, opened);
    held.baseName = opened.info.baseName;
    this.#open = held;
    const { collection } = fields;
    // Each worker gets its songs before any request about them. The first
    // answers the first voice table from the whole file it indexed, and
    // then lets it go, a fresh worker taking its place with its range; the
    // others open theirs once that table is answered, while the page shows
    // the song (reading the file is mostly the browser's work), and convert
    // once it has been shown (see #setTable).
    held.files = fields.files;
    held.name = fields.name;
    if (held.ranges.length > 1) {
      this.#send(0, 'narrow', { collection, range: rangeFields(held.ranges[0]) }).catch(() => {});
      // Started now, so that it has loaded by the time it takes the range.
      held.fresh = this.#start(0);
      this.#sendTo(held.fresh, 'load', { module: this.#module }).catch(() => {});
    }
    for (let w = 1; w < this.#workers.length; ++w) {
      if (!held.ranges[w]) {
        this.#send(w, 'close', { collection }).catch(() => {});
        continue;
      }
      this.#post(held, w, 'open', this.#rangeOpen(held, w), [], held.firstTable.promise).catch(() => {});
    }
    return opened;
  }

  // The request that opens worker w's range: the music file's header and
  // the records of its songs.
  #rangeOpen(held, w) {
    const { msc, vce } = held.files;
    const range = held.ranges[w];
    const end = range.end ?? msc.size;
    const slice = new Blob([msc.slice(0, headerSize), msc.slice(range.start, end)]);
    return { collection: held.collection, name: held.name, files: { msc: slice, vce }, vct: null, range: rangeFields(range) };
  }

  // After the first worker has answered the first voice table from the
  // whole file: a fresh worker takes its place and opens the first range,
  // and gets that table once the page has shown its song (those after it
  // follow in order); the first worker is ended once it has answered what
  // it was asked.
  #replaceFirst(held, table) {
    held.queue[0] = Promise.all([held.queue[0], held.firstTable.promise]).then(() => {
      if (this.#open !== held) return;
      const old = this.#workers[0];
      this.#workers[0] = held.fresh;
      held.fresh = null;
      if (this.#workers[0].failed) this.#emit('stopped', { message: this.#workers[0].failed });
      this.#send(0, 'open', this.#rangeOpen(held, 0)).catch(() => {});
      const end = () => this.#end(old);
      this.#sendTo(old, 'close', {}).then(end, end);
    });
    this.#post(held, 0, 'table', table, [], held.firstShown.promise).then((answer) => this.#told(held, 0, answer, table.version), () => {});
  }

  // The collection's ranges: one per worker, of about the same bytes, each
  // of songsPerWorker songs at least. {collection, songCount, ranges:
  // [{first, count, start, end, last}], owner(song), stale, converted, ...}
  #split({ collection }, { info, songs }) {
    const songCount = songs.length;
    // (A fresh worker takes the first range: it loads the first worker's module.)
    const workers = info.stopReason || this.#module === null ? 1 : Math.max(1, Math.min(this.#workers.length, Math.floor(songCount / songsPerWorker)));
    const ranges = [];
    if (workers === 1) {
      ranges.push({ first: 0, count: songCount, last: true });
    } else {
      const startOf = (i) => songs[i].start;
      const bytes = songs[songCount - 1].start - startOf(0);
      let first = 0;
      for (let w = 0; w < workers; ++w) {
        let next = songCount;
        if (w < workers - 1) {
          const until = startOf(0) + (bytes * (w + 1)) / workers;
          next = first + 1;
          while (next < songCount - (workers - 1 - w) && startOf(next) < until) ++next;
        }
        ranges.push({
          first, count: next - first, start: startOf(first), end: next < songCount ? startOf(next) : null, last: next === songCount,
        });
        first = next;
      }
    }
    return {
      collection,
      songCount,
      ranges,
      owner(song) {
        for (let w = ranges.length - 1; w > 0; --w) if (song >= ranges[w].first) return w;
        return 0;
      },
      // Per worker: its last request posted (see #post).
      queue: ranges.map(() => Promise.resolve()),
      files: null,          // the files and name it was opened with
      name: '',
      fresh: null,          // the worker to take the first worker's place
      // Settled once the page has shown the first song it shows.
      firstShown: deferred(),
      // Settled once the first voice table is answered.
      firstTable: deferred(),
      tableSent: false,
      settled: null,        // the pause in the edits that voice tables wait for
      stale: ranges.map((range) => range.count),
      converted: [],
      zipped: [],
      zipTotal: 0,
      runAsked: -1,
      run: null,            // the last run told
      runWaiters: [],       // {version, resolve}: waiting for the run of a version
    };
  }

  // A voice table for every worker. The worker holding the song shown
  // gets it first and renders the song at once; the others get it once the
  // page has had a frame to show the song, so that they do not take the
  // cores from the page meanwhile. One answer, as from one worker, when the
  // song's worker has answered: the others' songs left to convert follow
  // as they answer.
  async #setTable(held, fields) {
    // A zip waiting for the run of an earlier version is asked again.
    this.#dropWaiters(held, { message: 'the voice table changed meanwhile', retry: true }, fields.version);
    const owner = held.owner(fields.song);
    // Another worker than the first holds the song: it opens its range now.
    if (owner !== 0) {
      held.firstTable.resolve();
      held.firstShown.resolve();
    }
    const first = !held.tableSent;
    held.tableSent = true;
    const answered = this.#post(held, owner, 'table', fields);
    answered.then(held.firstTable.resolve, held.firstTable.resolve);
    const shown = answered.then(afterFrame, afterFrame);
    shown.then(held.firstShown.resolve);
    // After the first table, the others wait for a pause in the edits too.
    const after = first ? shown : Promise.all([shown, this.#pause(held)]);
    held.ranges.forEach((_, w) => {
      if (w === owner) return;
      this.#post(held, w, 'table', fields, [], after).then((answer) => this.#told(held, w, answer, fields.version), () => {});
    });
    if (first && held.fresh) this.#replaceFirst(held, fields);
    const answer = await answered;
    held.stale[owner] = answer.stale;
    return { ...answer, version: fields.version, stale: sum(held.stale), total: held.songCount };
  }

  // Worker w's answer to a voice table that another worker answered the
  // page for: how many of its songs are left to convert.
  #told(held, w, answer, version) {
    held.stale[w] = answer.stale;
    if (this.#open === held) this.#emit('rendered', { notify: 'rendered', collection: held.collection, songs: [], stale: sum(held.stale), total: held.songCount, version });
  }

  // Settles once no voice table has come for settleMs, or when a request
  // other than a table is posted.
  #pause(held) {
    if (!held.settled) {
      const settled = deferred();
      const resolve = settled.resolve;
      settled.resolve = () => {
        clearTimeout(settled.timer);
        if (held.settled === settled) held.settled = null;
        resolve();
      };
      held.settled = settled;
    }
    clearTimeout(held.settled.timer);
    held.settled.timer = setTimeout(held.settled.resolve, settleMs);
    return held.settled.promise;
  }

  // The run of a table version, once every worker has converted its songs
  // with it: the first worker makes it, with what the others' songs add.
  #runWhenConverted(held) {
    const parts = held.ranges.map((_, w) => held.converted[w]);
    if (parts.some((part) => !part) || parts.some((part) => part.version !== parts[0].version)) return;
    const { version } = parts[0];
    if (held.runAsked === version) return;
    held.runAsked = version;
    const tail = parts.slice(1);
    const console = new Uint8Array(sum(tail.map((part) => part.console.length)));
    let at = 0;
    for (const part of tail) {
      console.set(part.console, at);
      at += part.console.length;
    }
    const voices = [...new Set(tail.flatMap((part) => part.voices))];
    this.#askRun(held, version, { console, voices });
  }

  #askRun(held, version, tail) {
    const { collection } = held;
    this.#send(0, 'run', { collection, version, tail }).then(
      (run) => {
        held.run = run;
        for (const waiter of held.runWaiters.filter((w) => w.version === run.version)) waiter.resolve(run);
        held.runWaiters = held.runWaiters.filter((w) => w.version !== run.version);
        this.#emit('run', { ...run, notify: 'run', collection });
      },
      // An edit came meanwhile: its run follows.
      () => {},
    );
  }

  // Fails what waits for the run of a version before `before` (all).
  #dropWaiters(held, failure, before = Infinity) {
    for (const waiter of held.runWaiters.filter((w) => w.version < before)) waiter.reject(new RequestFailed(failure));
    held.runWaiters = held.runWaiters.filter((w) => w.version >= before);
  }

  // The run of a table version, when it is or once it is told.
  #runOf(held, version) {
    if (held.run?.version === version) return Promise.resolve(held.run);
    return new Promise((resolve, reject) => held.runWaiters.push({ version, resolve, reject }));
  }

  // A zip from each worker's part, the songs asked for (or all), in song
  // order; with no voice table file given, the run's.
  async #zip(held, { collection, version, vct, midi, songs = null }) {
    const wanted = held.ranges.map((range, w) => (songs === null ? null
      : songs.filter((song) => Number.isInteger(song) && song >= 0 && song < held.songCount && held.owner(song) === w).sort((a, b) => a - b)));
    held.zipped = held.ranges.map(() => 0);
    held.zipTotal = songs === null ? held.songCount : songs.length;
    const parts = held.ranges.map((_, w) => this.#post(held, w, 'zip', { collection, version, midi, songs: wanted[w] }));
    // The parts are made once every song is converted with this version:
    // its run is on its way.
    const table = vct ? Promise.resolve(vct) : Promise.all(parts).then(() => this.#runOf(held, version)).then((run) => run.vct);
    return writeZip(parts, table.then((bytes) => (bytes ? { name: `${held.baseName}.vct`, bytes } : null)));
  }
}

// What a worker is told of its range.
function rangeFields({ first, count, last, start, end }) {
  return { first, count: last ? -1 : count, start, end };
}

// A promise with its resolve().
function deferred() {
  let resolve;
  const promise = new Promise((done) => {
    resolve = () => done();
  });
  return { promise, resolve };
}

// Settles once the page has painted a frame (or after 100 ms, in a hidden
// page or where there are no frames).
function afterFrame() {
  return new Promise((done) => {
    const timer = setTimeout(done, 100);
    globalThis.requestAnimationFrame?.(() => setTimeout(() => {
      clearTimeout(timer);
      done();
    }, 0));
  });
}

function sum(values) {
  return values.reduce((total, value) => total + (value ?? 0), 0);
}
