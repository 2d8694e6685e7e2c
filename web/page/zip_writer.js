// The zip of a collection from its workers' parts (zip_job.js): every
// entry as the part holds it, deflated, in song order, and the voice table
// file, framed by fflate's Zip with nothing compressed again. It yields to
// the page between slices, since it runs on the page's thread.
import { Zip, ZipDeflate } from '../node_modules/fflate/esm/browser.js';

const sliceMs = 8;

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

// parts: the workers' parts in order, each {entries: [{name, mml, midi}]}
// (let go of as they are framed);
// vct: the voice table file's bytes and name, {name, bytes}, or null.
// Resolves to the zip as a Blob.
export async function writeZip(parts, vct) {
  const chunks = [];
  let failure = null;
  const archive = new Zip((error, chunk) => {
    if (error) failure = error;
    else chunks.push(chunk);
  });
  const mtime = new Date();
  const add = (filename, { deflated, size, crc }) => {
    const entry = { filename, size, crc, compression: 8, mtime };
    archive.add(entry);
    entry.ondata(null, deflated, true);
  };
  let until = performance.now() + sliceMs;
  for (let p = 0; p < parts.length; ++p) {
    for (const { name, mml, midi } of parts[p].entries) {
      add(`${name}.mml`, mml);
      if (midi) add(`${name}.mid`, midi);
      if (performance.now() > until) {
        await pause();
        until = performance.now() + sliceMs;
      }
    }
    // Each part into the Blob as it is framed: its buffers can go.
    parts[p] = null;
    chunks.splice(0, chunks.length, new Blob(chunks));
  }
  if (vct) {
    const entry = new ZipDeflate(vct.name, { level: 6 });
    archive.add(entry);
    entry.push(vct.bytes, true);
  }
  archive.end();
  if (failure) throw failure;
  return new Blob(chunks, { type: 'application/zip' });
}
