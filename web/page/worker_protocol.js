// The one protocol between the page and its converter worker: requests,
// each answered once, and notifications.
//
// A request, page to worker: {id, type, collection, ...fields}. `type` says
// what is asked; `collection` is the page's number for the collection it is
// about, and a request about one song names it too (`song`, its index), so
// that any worker holding the collection can answer it. Its answer, worker
// to page: {id, result}, or {id, failure: {message, retry, fatal}}: `fatal`
// when the converter itself failed (the worker loads a new one), `retry`
// when the request came with a voice table version that an edit has since
// replaced (asked again with the table as it stands, it succeeds); else
// the request came too late, for a collection that is no longer open.
//
// A notification, worker to page, unasked: {notify, collection, ...fields},
// `collection` the collection it is about, or null.
//
// The requests and what they answer:
//   open   {name, files: {msc, vce} (File or null), vct (bytes or null)}
//          → {info, songs, names, vct: {entries, check} or null}
//   table  {version, vct (a voice table file, or null for none), song (the
//          song shown)} → {version, stale, total, changed, shown}: `shown`
//          the shown song when the table changed it (a song, below), else null
//   show   {song}  → a song, or null for an index past the last song
//   file   {song}  → the song's MML file (bytes)
//   midi   {song}  → the song's MIDI file (bytes)
//   zip    {version, vct, midi, songs} → a Blob, once no song is stale: the
//          MML files and `vct` (null: the one the run wrote), with `midi`
//          each song's MIDI file beside its MML file; `songs`: the indices
//          of the songs it holds, in order, or null for every song
//   read   {vct}   → {entries, check}: the voice table file as the converter
//          reads it (about no collection)
//   close  {}      → null: the collection is let go
// The notifications:
//   ready     the converter is loaded
//   rendered  {songs: [{index, number, warnings, voices}], stale, total,
//             version}: songs converted in the background, at most every 50 ms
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
