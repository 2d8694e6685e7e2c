// The zip of a collection from its workers' parts (zip_job.js): every
// entry as the part holds it, deflated, in song order, and the voice table
// file, framed by fflate's Zip with nothing compressed again. It yields to
// the page between slices, since it runs on the page's thread.
import { Zip, ZipDeflate } from '../node_modules/fflate/esm/browser.js';

const sliceMs = 8;
// The framed bytes go into the zip's Blob every so many: the page's thread
// holds no more of them meanwhile, and each entry's buffers can go as soon
// as it is framed.
const blobBytes = 8 << 20;

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

// parts: promises of the workers' parts in order, each {entries: [{name,
// mml, midi}]}, each framed as soon as it and those before it have come
// (while the later ones are still being made) and let go of then; the zip
// fails as soon as any of them fails.
// vct: (a promise of) the voice table file's bytes and name, {name,
// bytes}, or null.
// Resolves to the zip as a Blob.
export async function writeZip(parts, vct) {
  // Settles only when a part fails.
  const failed = Promise.all(parts).then(() => new Promise(() => {}));
  failed.catch(() => {});
  Promise.resolve(vct).catch(() => {});
  const chunks = [];
  let held = 0;  // bytes in chunks but the first, the Blob so far
  let failure = null;
  const archive = new Zip((error, chunk) => {
    if (error) failure = error;
    else {
      chunks.push(chunk);
      held += chunk.length;
    }
  });
  const toBlob = () => {
    chunks.splice(0, chunks.length, new Blob(chunks));
    held = 0;
  };
  const mtime = new Date();
  const add = (filename, { deflated, size, crc }) => {
    const entry = { filename, size, crc, compression: 8, mtime };
    archive.add(entry);
    entry.ondata(null, deflated, true);
  };
  let until = performance.now() + sliceMs;
  for (let p = 0; p < parts.length; ++p) {
    const { entries } = await Promise.race([parts[p], failed]);
    parts[p] = null;
    until = performance.now() + sliceMs;
    for (let e = 0; e < entries.length; ++e) {
      const { name, mml, midi } = entries[e];
      entries[e] = null;
      add(`${name}.mml`, mml);
      if (midi) add(`${name}.mid`, midi);
      if (held >= blobBytes) toBlob();
      if (performance.now() > until) {
        await pause();
        until = performance.now() + sliceMs;
      }
    }
    toBlob();
  }
  const table = await vct;
  if (table) {
    const entry = new ZipDeflate(table.name, { level: 6 });
    archive.add(entry);
    entry.push(table.bytes, true);
  }
  archive.end();
  if (failure) throw failure;
  return new Blob(chunks, { type: 'application/zip' });
}
