// The zip of every MML file and the voice table file, as tonvert lays them
// out beside the music file: <name>/NN Title.mml and <name>.vct; with
// `midi`, each song's MIDI file as tonvert --midi writes it beside its MML
// file (<name>/NN Title.mid); with `songs` (their indices), those songs'
// files alone. A song's files are named as its single
// downloads are (web/lib/file_names.js). The MML files go in as the open collection
// keeps them, deflated; the MIDI files are made as the zip goes, deflated as
// fast as deflate goes (they are five times the MML's size).
import { Zip, ZipDeflate } from '../node_modules/fflate/esm/browser.js';

import { songFileName } from '../lib/file_names.js';

const sliceMs = 8;
const progressMs = 100;

// A zip made in slices of about sliceMs once no song is stale: each call
// adds songs and answers true when the zip is done; done(blob) is then
// called. `vct`: the voice table file to put in, or null for the one the
// run wrote.
export function zipJob(collection, { vct, midi = false, songs = null }, done) {
  const { session } = collection;
  const chunks = [];
  let failure = null;
  const archive = new Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const base = session.info.baseName;
  const count = session.songs.length;
  const order = songs?.filter((i) => Number.isInteger(i) && i >= 0 && i < count) ?? session.songs.map((_, i) => i);
  const total = order.length;
  const mtime = new Date();
  let next = 0;
  let shownAt = performance.now();
  return () => {
    const until = performance.now() + sliceMs;
    for (; next < total && performance.now() < until; ++next) {
      const index = order[next];
      const { deflated, size, crc } = collection.kept[index];
      const { number, title } = session.songs[index];
      const name = `${base}/${songFileName(number, title, '').name}`;
      const entry = { filename: `${name}.mml`, size, crc, compression: 8, mtime };
      archive.add(entry);
      entry.ondata(null, deflated, true);
      if (midi) {
        const file = new ZipDeflate(`${name}.mid`, { level: 1 });
        file.mtime = mtime;
        archive.add(file);
        file.push(session.midi(index), true);
      }
    }
    if (failure) throw failure;
    if (next < total) {
      if (performance.now() - shownAt > progressMs) {
        collection.notify('progress', { what: 'zipping', done: next, total, midi });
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
    done(new Blob(chunks, { type: 'application/zip' }));
    return true;
  };
}
