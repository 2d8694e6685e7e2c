// A worker's part of a zip: the entries of its songs, as tonvert lays the
// files out beside the music file (<name>/NN Title.mml, and with `midi`
// each song's MIDI file as tonvert --midi writes it, <name>/NN Title.mid),
// each {name, mml, midi} with the file as its zip entry holds it:
// {deflated, size, crc}. A song's files are named as its single downloads
// are (web/lib/file_names.js). The MML files are as the open collection
// keeps them; the MIDI files are made and deflated (zip_entry.js) as the
// part goes. zip_writer.js frames the parts of all workers into the zip.
// The part is handed over, not copied: its MML files, which the collection
// keeps, are copied into one buffer for it (the structured clone would
// copy each twice, once on each side).
import { songFileName } from '../lib/file_names.js';

const sliceMs = 8;
const progressMs = 100;

// A part made in slices of about sliceMs once no song of the worker is
// stale: each call adds songs and answers (a promise of) true when the
// part is done; done([{entries}, transfer]) is then called, `transfer`
// the buffers to hand over with it. `songs`: the indexes of the songs to
// put in (this worker's), or null for all of this worker's songs.
export function zipJob(collection, { songs = null, midi = false }, done) {
  const { session } = collection;
  const indexes = songs ?? Array.from({ length: collection.songCount }, (_, i) => collection.first + i);
  const base = session.info.baseName;
  const entries = [];
  let next = 0;
  let shownAt = performance.now();
  return async () => {
    const until = performance.now() + sliceMs;
    for (; next < indexes.length && performance.now() < until; ++next) {
      const index = indexes[next];
      const { number, title } = session.songs[index - collection.first];
      entries.push({
        name: `${base}/${songFileName(number, title, '').name}`,
        mml: collection.entry(index),
        midi: midi ? collection.midiEntry(index) : null,
      });
    }
    if (next < indexes.length) {
      if (performance.now() - shownAt > progressMs) {
        collection.notify('progress', { what: 'zipping', done: next, total: indexes.length, midi });
        shownAt = performance.now();
      }
      return false;
    }
    done(handOver(entries));
    return true;
  };
}

// [part, transfer]: the entries with their MML files copied into one new
// buffer, and that buffer and the MIDI files' (made for the part) to hand
// over.
function handOver(entries) {
  const packed = new Uint8Array(entries.reduce((total, { mml }) => total + mml.deflated.length, 0));
  let at = 0;
  const transfer = [packed.buffer];
  const part = entries.map(({ name, mml, midi }) => {
    packed.set(mml.deflated, at);
    const deflated = packed.subarray(at, at + mml.deflated.length);
    at += mml.deflated.length;
    if (midi) transfer.push(midi.deflated.buffer);
    return { name, mml: { deflated, size: mml.size, crc: mml.crc }, midi };
  });
  return [{ entries: part }, transfer];
}
