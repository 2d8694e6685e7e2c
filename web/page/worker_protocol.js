// The one protocol between the page and its converter workers: requests,
// each answered once, and notifications. The page speaks it to the worker
// client (worker_client.js), which speaks it to each of its workers and
// answers the page as one worker would; the requests and notifications
// marked "worker" pass only between the client and its workers.
//
// A request, page to worker: {id, type, collection, ...fields}. `type` says
// what is asked; `collection` is the page's number for the collection it is
// about, and a request about one song names it too (`song`, its index), so
// that the worker holding that song answers it. Its answer, worker to page:
// {id, result}, or {id, failure: {message, retry, fatal}}: `fatal` when the
// converter itself failed (the worker loads a new one), `retry` when the
// request came with a voice table version that an edit has since replaced
// (asked again with the table as it stands, it succeeds); else the request
// came too late, for a collection that is no longer open.
//
// A notification, worker to page, unasked: {notify, collection, ...fields},
// `collection` the collection it is about, or null.
//
// The requests and what they answer:
//   load   (worker) {module}: the compiled module of another worker, or null
//          to compile it → the compiled module (WebAssembly.Module), once the
//          converter is loaded; the first request to each worker
//   open   {name, files: {msc, vce} (File or null), vct (bytes or null)}
//          → {info, songs, names, vct: {entries, check} or null}; `songs`
//          give each record's `start`. (worker) With `range` {first, count},
//          `msc` is the music file's header and the records from song
//          `first` on, and the worker holds `count` songs (-1: to the end)
//          in a converter of its own → {songs: how many}
//   narrow (worker) {range}: the first worker, which opened the whole file,
//          answers the first table for `range` (its songs all stale, a
//          fresh worker holding them) and then lets the collection go → null
//   table  {version, vct (a voice table file, or null for none), faithful
//          (the songs convert as tonvert --faithful converts them), song
//          (the song shown)} → {version, stale, total, changed, shown}: `shown`
//          the shown song when the table changed it (a song, below), else null
//   show   {song}  → a song, or null for an index past the last song
//   file   {song}  → the song's MML file (bytes)
//   midi   {song}  → the song's MIDI file (bytes)
//   zip    {version, vct, midi, songs} → a Blob, once no song is stale: the
//          MML files of `songs` (indexes; null or none for all) and `vct`
//          (null: the one the run wrote), with `midi` each song's MIDI file
//          beside its MML file. (worker) → a part {entries: [{name, mml,
//          midi}]} of the worker's songs, each file {deflated, size, crc}
//   run    (worker) {version, tail: {console, voices} or null} → {version,
//          status, console, vct}: the run, from the first worker's songs and
//          what the other workers' add
//   read   {vct}   → {entries, check}: the voice table file as the converter
//          reads it (about no collection)
//   close  {}      → null: the collection is let go
// The notifications:
//   ready     the converter is loaded (in every worker)
//   rendered  {songs: [{index, number, warnings, voices}], stale, total,
//             version}: songs converted in the background, each worker's at
//             most every 250 ms
//   converted (worker) {version, console, voices}: the worker's songs are
//             converted with this table version; what they add to the run
//   run       {version, status, console, vct}: no song is stale
//   progress  {what: 'zipping', done, total, midi}
//   failed    {message}: the converter failed; requests waiting for it fail
//
// A song: {index, version, song: {number, warnings, voices, mml, timeline,
// midi}}, `timeline` the song's timeline as rows of words (an Int32Array,
// see lib/timeline.js) and `midi` its MIDI file; its three buffers are
// transferred, not copied.

export function request(id, type, fields) {
  return { ...fields, id, type };
}

export function answer(id, result) {
  return { id, result };
}

export function failure(id, { message, retry = false, fatal = false }) {
  return { id, failure: { message, retry, fatal } };
}

export function notification(notify, collection, fields = {}) {
  return { ...fields, notify, collection };
}

// A request that failed: the failure's message, and whether to ask again
// (retry) or whether the converter failed (fatal).
export class RequestFailed extends Error {
  constructor({ message, retry = false, fatal = false }) {
    super(message);
    this.retry = retry;
    this.fatal = fatal;
  }
}
