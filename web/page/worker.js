// The page's converter, off the main thread; the page has one per core (at
// most four), each holding the same collection or a range of its songs
// (open_collection.js). It answers the requests the worker client sends it,
// in order, and between them renders first the song the page shows and
// then its stale songs in short batches, so that a request never waits
// long. The requests and notifications are those of worker_protocol.js.
import { NotOpen, OpenCollection } from './open_collection.js';
import { compileTonvert, loadTonvert } from './tonvert.js';
import { answer, failure, notification } from './worker_protocol.js';
import { zipJob } from './zip_job.js';

// The compiled module, from the 'load' request (compiled here or handed
// from another worker), and the converter made from it.
let compiled = null;
let converter = null;
const newConverter = async () => loadTonvert(await compiled);
// For the checks: the module's memory in bytes.
self.tonvertMemory = async () => (await converter)?.memoryBytes ?? 0;

let open = null;         // the OpenCollection
const inbox = [];
const afterStale = [];   // jobs that wait until no song is stale: {run, request}
let running = false;

// A zip asked for with a table version that an edit has since replaced:
// it fails the same way, and the page asks again.
class TableChanged extends NotOpen {}

self.onmessage = (event) => {
  inbox.push(event.data);
  pump();
};

function reply(request, result, transfer = []) {
  if (request?.id != null) self.postMessage(answer(request.id, result), transfer);
}

function refuse(request, reason) {
  if (request?.id != null) self.postMessage(failure(request.id, reason));
}

// A pause that lets the page's requests in: a task of low priority, which
// runs after the messages that wait.
function yieldToEvents() {
  if (globalThis.scheduler?.postTask) return scheduler.postTask(() => {}, { priority: 'background' });
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Answers the requests in order; between them renders the stale songs,
// runs the jobs that wait for them, tells the run's part and deflates the
// kept MML files.
async function pump() {
  if (running) return;
  running = true;
  try {
    for (;;) {
      if (inbox.length > 0) {
        const request = inbox.shift();
        await attempt(() => handle(request), request);
      } else if (open?.hasStale) {
        // A zip waits for the songs: each is deflated as it is rendered.
        open.deflateAsRendered = afterStale.length > 0;
        await attempt(() => open.renderBatch(), null);
        await yieldToEvents();
      } else if (afterStale.length > 0) {
        // A job runs in slices: it answers true when it is done, and the
        // page's requests get in between its slices.
        const job = afterStale[0];
        let done = true;
        await attempt(async () => {
          done = await job.run();
        }, job.request);
        if (done) {
          if (afterStale[0] === job) afterStale.shift();
        } else {
          await yieldToEvents();
        }
      } else if (open?.runDue) {
        await attempt(() => open.reportRun(), null);
      } else if (open?.hasUndeflated) {
        // Once the songs are converted and told: their MML files kept
        // deflated.
        await attempt(() => open.deflateBatch(), null);
        await yieldToEvents();
      } else {
        break;
      }
    }
  } finally {
    running = false;
  }
}

// A failure of the module leaves it unusable: a new one is made and the
// page is told, so that it can open the files again.
async function attempt(work, request) {
  try {
    await work();
  } catch (error) {
    if (error instanceof NotOpen) {
      refuse(request, { message: error.message, retry: error instanceof TableChanged });
      return;
    }
    try {
      open?.close();
    } catch {
      // gone with the module
    }
    open = null;
    dropWaiting();
    converter = newConverter();
    const message = String(error?.message ?? error);
    refuse(request, { message, fatal: true });
    self.postMessage(notification('failed', null, { message }));
  }
}

// The requests that wait for the songs of a collection being left fail.
function dropWaiting() {
  for (const { request } of afterStale.splice(0)) refuse(request, { message: new NotOpen().message });
}

function closeOpen() {
  open?.close();
  open = null;
  dropWaiting();
}

// The open collection the request is about; a request about a collection
// that is no longer open fails.
function about(request) {
  if (!open || request.collection !== open.id) throw new NotOpen();
  return open;
}

function readTable(t, vct) {
  return { entries: t.readVoiceTable(vct), check: t.checkVoiceTable(vct) };
}

const handlers = {
  // The first request: the module compiled by another worker, or null to
  // compile it here; answered with the compiled module once the converter
  // is loaded.
  async load(request) {
    compiled = request.module ? Promise.resolve(request.module) : compileTonvert();
    converter = newConverter();
    await converter;
    reply(request, await compiled);
  },
  async open(request) {
    const { collection, name, files, vct, range = null } = request;
    closeOpen();
    // A range of the songs opens in a converter of its own, so that the
    // memory of what this worker held before goes with the old one (module
    // memory never shrinks).
    if (range) converter = newConverter();
    const t = await converter;
    open = new OpenCollection(t.startSession(name, { keepMml: false }), collection,
      (notify, fields) => self.postMessage(notification(notify, collection, fields)));
    await open.open(files, range);
    const { session } = open;
    if (range) {
      reply(request, { songs: session.songs.length });
      return;
    }
    reply(request, { info: session.info, songs: session.songs, names: session.voiceNames(), vct: vct ? readTable(t, vct) : null });
  },
  // (worker) The first worker, which indexed the whole file, gives way to
  // a fresh worker that holds the first range of its songs: it answers the
  // first voice table from the whole file, so that the song shown comes at
  // once, and then lets the collection go.
  narrow(request) {
    about(request).narrowTo = request.range;
    reply(request, null);
  },
  table(request) {
    const collection = about(request);
    const [answer, transfer] = collection.setTable(request);
    if (!collection.narrowTo) {
      reply(request, answer, transfer);
      return;
    }
    // The fresh worker renders its range's songs, all of them anew.
    const { count } = collection.narrowTo;
    reply(request, { ...answer, stale: count, total: count }, transfer);
    closeOpen();
  },
  show(request) {
    reply(request, ...about(request).show(request.song));
  },
  file(request) {
    const bytes = about(request).mml(request.song);
    reply(request, bytes, [bytes.buffer]);
  },
  midi(request) {
    const bytes = about(request).midi(request.song);
    reply(request, bytes, [bytes.buffer]);
  },
  zip(request) {
    const collection = about(request);
    let run = null;
    afterStale.push({
      request,
      run() {
        // Asked again when the table changed, or the worker's songs were
        // opened anew meanwhile.
        if (about(request) !== collection || request.version !== collection.version) {
          throw new TableChanged('the voice table changed meanwhile');
        }
        // Handed over: the MIDI files are new, and the MML files, which stay
        // kept here, copied.
        run ??= zipJob(collection, request, ([part, transfer]) => reply(request, part, transfer));
        return run();
      },
    });
  },
  run(request) {
    const collection = about(request);
    if (request.version !== collection.version || collection.hasStale) throw new TableChanged('the voice table changed meanwhile');
    reply(request, collection.run(request.tail));
  },
  async read(request) {
    reply(request, readTable(await converter, request.vct));
  },
  close(request) {
    closeOpen();
    reply(request, null);
  },
};

async function handle(request) {
  const handler = Object.hasOwn(handlers, request?.type) ? handlers[request.type] : null;
  if (!handler) throw new Error(`unknown message ${request?.type}`);
  await handler(request);
}
