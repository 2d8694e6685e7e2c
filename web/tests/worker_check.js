// The page's converter worker (site/page/worker.js) and its client
// (worker_client.js) in Node, the worker in a thread of its own: every
// request is answered once, with the native tonvert's bytes where it gives
// files; a request about a collection that is no longer open fails alone;
// a zip asked for with a replaced voice table fails so that it is asked
// again; a zip that waits for the songs of a collection being left fails;
// a failure of the converter fails its request, is told, and the next
// collection opens. A pool of two workers, each holding a range of a
// generated collection's songs, answers as one: each song, the run and the
// zips (of all songs and of chosen ones, with MIDI files) as the native
// tonvert's. A file as a zip entry holds it (made by libdeflate) has the
// size and CRC-32 that fflate counts, and its deflate data inflates to the
// file.
//
//   node web/tests/worker_check.js <build dir> <native tonvert> <make_collection>
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';

import { ZipPassThrough, inflateSync, unzipSync } from 'fflate';

import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';

const [buildDir, tonvert, makeCollection] = process.argv.slice(2).map((p) => resolve(p));
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = resolve(buildDir, 'site');
const { WorkerClient } = await import(pathToFileURL(join(site, 'page/worker_client.js')).href);
const checks = new Checks();
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const demo = (ext) => readFileSync(join(root, `examples/demo.${ext}`));
const demoFiles = () => ({ msc: new File([demo('msc')], 'demo.msc'), vce: new File([demo('vce')], 'demo.vce') });
const native = runNative(tonvert, { msc: demo('msc'), vce: demo('vce'), name: 'demo' });

// A module worker as a browser runs it, in a Node thread: `self` is the
// global, messages wait until the module has loaded, and the glue of the
// converter finds Node's require.
const bootstrap = `
const { parentPort, workerData } = require('node:worker_threads');
globalThis.self = globalThis;
globalThis.require = require;
globalThis.postMessage = (message, transfer) => parentPort.postMessage(message, transfer);
const early = [];
parentPort.on('message', (data) => (self.onmessage ? self.onmessage({ data }) : early.push(data)));
import(workerData.url).then(() => {
  for (const data of early.splice(0)) self.onmessage({ data });
});
`;
const threads = [];
function startClient(workers = 1) {
  const client = new WorkerClient(() => {
    const thread = new Worker(bootstrap, { eval: true, workerData: { url: pathToFileURL(join(site, 'page/worker.js')).href } });
    threads.push(thread);
    const port = { onmessage: null, onerror: null, postMessage: (message, transfer) => thread.postMessage(message, transfer), terminate: () => thread.terminate() };
    thread.on('message', (data) => port.onmessage?.({ data }));
    thread.on('error', (error) => port.onerror?.({ message: error.message, preventDefault() {} }));
    return port;
  }, { workers });
  const heard = [];
  for (const name of ['ready', 'rendered', 'run', 'progress', 'failed', 'stopped']) {
    client.on(name, (fields) => heard.push({ name, ...fields }));
  }
  return { client, heard };
}

// The answer, or 'failed: message (retry, fatal)'; a request not answered
// within 30 s is a fault.
async function outcome(promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('no answer within 30 s')), 30000);
  });
  try {
    return await Promise.race([promise, late]);
  } catch (error) {
    if (error.message === 'no answer within 30 s') throw error;
    return `failed: ${error.message}${error.retry ? ' (retry)' : ''}${error.fatal ? ' (fatal)' : ''}`;
  } finally {
    clearTimeout(timer);
  }
}

const open = (client, collection) => client.request('open', { collection, name: 'demo', files: demoFiles(), vct: null });
const notOpen = 'failed: the collection is no longer open';

try {
  await checks.check('every request is answered, the files with the native tonvert\'s bytes', async () => {
    const { client, heard } = startClient();
    const opened = await outcome(open(client, 1));
    if (opened.info?.songCount !== 4 || opened.songs.length !== 4 || opened.vct !== null) return `open: ${JSON.stringify(opened.info)}`;
    const applied = await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 1 }));
    if (applied.version !== 1 || applied.total !== 4 || applied.stale !== 3 || applied.shown?.index !== 1) {
      return `table: ${JSON.stringify({ ...applied, shown: applied.shown?.index })}`;
    }
    const problems = [byteDifference('the shown song', applied.shown.song.mml, native.files[1].bytes)];
    const shown = await outcome(client.request('show', { collection: 1, song: 3 }));
    problems.push(byteDifference('show 3', shown.song.mml, native.files[3].bytes));
    if (shown.song.number !== 4 || !(shown.song.timeline instanceof Int32Array) || shown.song.midi.length < 14) {
      problems.push(`show 3: ${JSON.stringify(Object.keys(shown.song))}`);
    }
    if ((await outcome(client.request('show', { collection: 1, song: 4 }))) !== null) problems.push('show past the last song');
    problems.push(byteDifference('file 2', await outcome(client.request('file', { collection: 1, song: 2 })), native.files[2].bytes));
    const midi = await outcome(client.request('midi', { collection: 1, song: 2 }));
    if (latin1(midi.subarray(0, 4)) !== 'MThd') problems.push(`midi: ${latin1(midi.subarray(0, 4))}`);
    const zip = unzipSync(new Uint8Array(await (await outcome(client.request('zip', { collection: 1, version: 1, vct: null, midi: false }))).arrayBuffer()));
    const names = Object.keys(zip);
    const wanted = [...native.files.map((f) => `demo/${latin1(f.name)}`), 'demo.vct'];
    if (JSON.stringify(names) !== JSON.stringify(wanted)) problems.push(`zip: ${JSON.stringify(names)}`);
    else problems.push(...native.files.map((f, i) => byteDifference(names[i], zip[names[i]], f.bytes)), byteDifference('demo.vct', zip['demo.vct'], native.vct));
    const read = await outcome(client.request('read', { vct: new TextEncoder().encode('6,@12\r\n') }));
    if (read.entries?.[5]?.text?.length !== 3 || read.check?.lines?.length !== 1) problems.push(`read: ${JSON.stringify(read)}`);
    if ((await outcome(client.request('close', { collection: 1 }))) !== null) problems.push('close');
    const told = heard.map((n) => `${n.name}:${n.collection}`);
    if (told[0] !== 'ready:null' || !told.includes('rendered:1') || !told.includes('run:1') || told.some((n) => n.startsWith('failed'))) {
      problems.push(`notifications: ${told.join(' ')}`);
    }
    const run = heard.find((n) => n.name === 'run');
    problems.push(byteDifference('run console', run.console, native.console));
    return problems.filter(Boolean).join('\n') || null;
  });

  await checks.check('a request about a collection that is no longer open fails alone', async () => {
    const { client, heard } = startClient();
    await outcome(open(client, 1));
    await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 0 }));
    // A zip that waits for the songs of collection 1 when collection 2 opens.
    const waiting = outcome(client.request('zip', { collection: 1, version: 1, vct: null, midi: false }));
    const second = outcome(open(client, 2));
    const late = ['table', 'show', 'file', 'midi', 'zip'].map((type) => outcome(client.request(type,
      { collection: 1, version: 2, vct: null, song: 0, midi: false })));
    const answered = outcome(client.request('show', { collection: 2, song: 0 }));
    const seen = [await waiting, ...(await Promise.all(late))];
    const wanted = new Array(6).fill(notOpen);
    if (JSON.stringify(seen) !== JSON.stringify(wanted)) return `collection 1: ${JSON.stringify(seen)}`;
    if ((await second).songs?.length !== 4) return 'collection 2 did not open';
    if ((await answered)?.song?.number !== 1) return `collection 2: ${JSON.stringify(await answered)}`;
    return heard.some((n) => n.name === 'failed') ? 'a failure was told' : null;
  });

  await checks.check('a zip asked for with a voice table an edit has replaced fails to be asked again, and then holds the edit', async () => {
    const { client } = startClient();
    await outcome(open(client, 1));
    await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 0 }));
    const first = outcome(client.request('zip', { collection: 1, version: 1, vct: null, midi: false }));
    const edited = new TextEncoder().encode('6,@12 q6,O-1\r\n');
    await outcome(client.request('table', { collection: 1, version: 2, vct: edited, song: 0 }));
    const again = await outcome(client.request('zip', { collection: 1, version: 2, vct: edited, midi: false }));
    if ((await first) !== 'failed: the voice table changed meanwhile (retry)') return `first: ${await first}`;
    const zip = unzipSync(new Uint8Array(await again.arrayBuffer()));
    const withEdit = runNative(tonvert, { msc: demo('msc'), vce: demo('vce'), vct: edited, name: 'demo' });
    return byteDifference('the zip\'s song 3', zip[`demo/${latin1(withEdit.files[2].name)}`] ?? [], withEdit.files[2].bytes)
      ?? byteDifference('the zip\'s demo.vct', zip['demo.vct'], edited);
  });

  await checks.check('a failure of the converter fails its request and is told; the next collection opens', async () => {
    const { client, heard } = startClient();
    await outcome(open(client, 1));
    await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 0 }));
    const failed = await outcome(client.request('no such request', { collection: 1 }));
    if (failed !== 'failed: unknown message no such request (fatal)') return `failed: ${failed}`;
    if ((await outcome(client.request('show', { collection: 1, song: 0 }))) !== notOpen) return 'collection 1 is still open';
    const told = heard.filter((n) => n.name === 'failed').map((n) => n.message);
    if (JSON.stringify(told) !== '["unknown message no such request"]') return `told: ${JSON.stringify(told)}`;
    const reopened = await outcome(open(client, 2));
    return reopened.songs?.length === 4 ? null : `after the failure: ${JSON.stringify(reopened)}`;
  });

  await checks.check('a pool of two workers holds a collection in two ranges and answers as one: songs, run and zips as the native tonvert\'s', async () => {
    // 120 generated songs whose header declares two more: the record chain
    // ends in the second worker's range.
    const directory = mkdtempSync(join(tmpdir(), 'tonvert-worker-pool-'));
    const made = spawnSync(makeCollection, [join(directory, 'pool'), '120', '7']);
    if (made.status !== 0) return `make_collection: ${made.stderr}`;
    const msc = readFileSync(join(directory, 'pool.msc'));
    msc.writeUInt16LE(122, 6);
    const vce = readFileSync(join(directory, 'pool.vce'));
    rmSync(directory, { recursive: true, force: true });
    const files = () => ({ msc: new File([msc], 'pool.msc'), vce: new File([vce], 'pool.vce') });
    const wanted = runNative(tonvert, { msc, vce, name: 'pool' });
    const { client, heard } = startClient(2);
    const problems = [];
    const opened = await outcome(client.request('open', { collection: 1, name: 'pool', files: files(), vct: null }));
    if (opened.songs?.length !== 120 || opened.info.chainEnd?.fault !== 'missing') return `open: ${JSON.stringify(opened.info)}`;
    const ranges = client.ranges;
    if (ranges.length !== 2 || ranges[0].first !== 0 || ranges[1].first !== ranges[0].count || ranges[0].count + ranges[1].count !== 120) {
      return `ranges: ${JSON.stringify(ranges)}`;
    }
    // The song shown is the second worker's: it comes with the table.
    const applied = await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 100 }));
    if (applied.total !== 120 || applied.shown?.index !== 100) return `table: ${JSON.stringify({ ...applied, shown: applied.shown?.index })}`;
    problems.push(byteDifference('shown 100', applied.shown.song.mml, wanted.files[100].bytes));
    // Each worker's first and last songs.
    for (const song of [0, 5, ranges[1].first - 1, ranges[1].first, 119]) {
      const shown = await outcome(client.request('show', { collection: 1, song }));
      if (shown.song.number !== song + 1) problems.push(`show ${song}: song ${shown.song.number}`);
      problems.push(byteDifference(`show ${song}`, shown.song.mml, wanted.files[song].bytes));
      problems.push(byteDifference(`file ${song}`, await outcome(client.request('file', { collection: 1, song })), wanted.files[song].bytes));
    }
    if ((await outcome(client.request('show', { collection: 1, song: 120 }))) !== null) problems.push('show past the last song');
    // The run: every worker's songs, the chain's end, the voices all select.
    const runOf = async (version) => {
      for (let waited = 0; waited < 300; ++waited) {
        const run = heard.find((n) => n.name === 'run' && n.version === version);
        if (run) return run;
        await new Promise((done) => setTimeout(done, 100));
      }
      return null;
    };
    const run = await runOf(1);
    if (!run) return 'no run told';
    problems.push(byteDifference('run console', run.console, wanted.console), byteDifference('run vct', run.vct, wanted.vct));
    const rendered = heard.filter((n) => n.name === 'rendered');
    if (rendered.some((n) => n.total !== 120) || rendered.at(-1)?.stale !== 0) problems.push(`rendered: ${rendered.map((n) => `${n.stale}/${n.total}`).join(' ')}`);
    // The zip of every song, with the run's voice table file.
    const zip = unzipSync(new Uint8Array(await (await outcome(client.request('zip', { collection: 1, version: 1, vct: null, midi: false }))).arrayBuffer()));
    const names = Object.keys(zip);
    const wantedNames = [...wanted.files.map((f) => `pool/${latin1(f.name)}`), 'pool.vct'];
    if (JSON.stringify(names) !== JSON.stringify(wantedNames)) problems.push(`zip: ${names.length} entries, ${names.slice(0, 3)}`);
    else problems.push(...wanted.files.map((f, i) => byteDifference(names[i], zip[names[i]], f.bytes)), byteDifference('pool.vct', zip['pool.vct'], wanted.vct));
    // An edit: a voice table file of the run's own, one voice an octave up.
    const edited = new TextEncoder().encode(`${latin1(wanted.vct).replace(/^(\d+\t[^\t\r]*)/m, '$1\tO+1')}`);
    const withEdit = runNative(tonvert, { msc, vce, vct: edited, name: 'pool', midi: true });
    const mmlOf = withEdit.files.filter((f) => latin1(f.name).endsWith('.mml'));
    await outcome(client.request('table', { collection: 1, version: 2, vct: edited, song: 3 }));
    const editedRun = await runOf(2);
    problems.push(byteDifference('run console after the edit', editedRun?.console ?? [], withEdit.console));
    if (editedRun?.vct !== null) problems.push('a run given a voice table file writes none');
    // Chosen songs from both ranges, with their MIDI files.
    const chosen = [110, 3, 70];
    const some = unzipSync(new Uint8Array(await (await outcome(client.request('zip', { collection: 1, version: 2, vct: edited, midi: true, songs: chosen }))).arrayBuffer()));
    const someWanted = [3, 70, 110].flatMap((song) => withEdit.files.filter((f) => parseInt(latin1(f.name), 10) === song + 1));
    const someNames = Object.keys(some);
    const someWantedNames = [...someWanted.map((f) => `pool/${latin1(f.name)}`), 'pool.vct'];
    if (JSON.stringify(someNames) !== JSON.stringify(someWantedNames)) problems.push(`zip of chosen songs: ${JSON.stringify(someNames)}`);
    else problems.push(...someWanted.map((f, i) => byteDifference(someNames[i], some[someNames[i]], f.bytes)));
    problems.push(byteDifference('file 61 after the edit', await outcome(client.request('file', { collection: 1, song: 61 })), mmlOf[61].bytes));
    const midi = await outcome(client.request('midi', { collection: 1, song: 61 }));
    problems.push(byteDifference('midi 61 after the edit', midi, withEdit.files.find((f) => latin1(f.name) === `${latin1(mmlOf[61].name).slice(0, -4)}.mid`).bytes));
    if (heard.some((n) => n.name === 'failed')) problems.push('a failure was told');
    return problems.filter(Boolean).join('\n') || null;
  });

  await checks.check('a pool of two workers: the worker that opened the whole file is ended, and a zip asked for as the run is told (the MML files partly deflated) is the native tonvert\'s', async () => {
    const directory = mkdtempSync(join(tmpdir(), 'tonvert-worker-deflating-'));
    const made = spawnSync(makeCollection, [join(directory, 'late'), '400', '11']);
    if (made.status !== 0) return `make_collection: ${made.stderr}`;
    const msc = readFileSync(join(directory, 'late.msc'));
    const vce = readFileSync(join(directory, 'late.vce'));
    rmSync(directory, { recursive: true, force: true });
    const wanted = runNative(tonvert, { msc, vce, name: 'late' });
    const started = threads.length;
    const { client } = startClient(2);
    const ended = [];
    threads.slice(started).forEach((thread, w) => thread.once('exit', () => ended.push(w)));
    await outcome(client.request('open', { collection: 1, name: 'late', files: { msc: new File([msc], 'late.msc'), vce: new File([vce], 'late.vce') }, vct: null }));
    // The zip is asked for as soon as the run is told: the workers have
    // begun deflating their MML files, and the zip deflates the rest.
    const zipped = new Promise((resolve, reject) => client.on('run', () => {
      outcome(client.request('zip', { collection: 1, version: 1, vct: null, midi: false })).then(resolve, reject);
    }));
    await outcome(client.request('table', { collection: 1, version: 1, vct: null, song: 0 }));
    const zip = await zipped;
    if (typeof zip === 'string') return zip;
    const entries = unzipSync(new Uint8Array(await zip.arrayBuffer()));
    const names = Object.keys(entries);
    const problems = [];
    if (names.length !== wanted.files.length + 1) problems.push(`zip: ${names.length} entries`);
    else problems.push(...wanted.files.map((f, i) => byteDifference(names[i], entries[names[i]], f.bytes)), byteDifference('late.vct', entries['late.vct'], wanted.vct));
    // A third thread took the first range; the first is gone.
    if (threads.length - started !== 3 || JSON.stringify(ended) !== '[0]') problems.push(`threads started ${threads.length - started}, ended ${JSON.stringify(ended)}`);
    // Another collection, left while its first table is on its way (before
    // a fresh worker takes the first range), and a third after it: that one
    // answers with the native tonvert's bytes from both ranges.
    const files = () => ({ msc: new File([msc], 'late.msc'), vce: new File([vce], 'late.vce') });
    await outcome(client.request('open', { collection: 2, name: 'late', files: files(), vct: null }));
    const left = outcome(client.request('table', { collection: 2, version: 1, vct: null, song: 0 }));
    await outcome(client.request('open', { collection: 3, name: 'late', files: files(), vct: null }));
    await left;
    await outcome(client.request('table', { collection: 3, version: 1, vct: null, song: 399 }));
    for (const song of [0, 150, 399]) {
      problems.push(byteDifference(`collection 3, file ${song}`, await outcome(client.request('file', { collection: 3, song })), wanted.files[song].bytes));
    }
    return problems.filter(Boolean).join('\n') || null;
  });

  await checks.check('a file as a zip entry: its deflate data inflates to the file, and its size and CRC-32 are fflate\'s', async () => {
    const { zipEntry } = await import(pathToFileURL(join(site, 'page/zip_entry.js')).href);
    const noise = new Uint8Array(200000).map((_, i) => (i * 2654435761) >>> 24);
    const files = {
      empty: new Uint8Array(0), 'one byte': new Uint8Array([0xff]),
      repeating: new Uint8Array(70000).map((_, i) => i % 13), noise,
      'a view into a larger buffer': noise.subarray(1001, 150003),
    };
    const problems = [];
    for (const [what, bytes] of Object.entries(files)) {
      const entry = zipEntry(bytes);
      const counted = new ZipPassThrough('');
      counted.ondata = () => {};
      counted.push(bytes, true);
      if (entry.size !== bytes.length || entry.crc >>> 0 !== counted.crc >>> 0) {
        problems.push(`${what}: size ${entry.size}, CRC ${entry.crc}; fflate counts ${bytes.length}, ${counted.crc}`);
      }
      problems.push(byteDifference(what, inflateSync(entry.deflated), bytes));
    }
    return problems.filter(Boolean).join('\n') || null;
  });
} finally {
  await Promise.all(threads.map((thread) => thread.terminate()));
}
checks.finish();
