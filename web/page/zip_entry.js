// A file as a zip entry holds it, {deflated, size, crc}: deflated by
// fflate's zip stream, which also counts its size and makes its CRC-32.
// The open collection keeps each MML file so, and the zip's MIDI files are
// made so in the workers, each worker its own songs; the zip then frames the
// entries as they are (zip_writer.js).
import { ZipDeflate } from '../node_modules/fflate/esm/browser.js';

// Level 1, the fastest, with a hash table of 2^16 entries (mem 4): on the
// bench collection's MIDI files half as fast again as fflate's default for
// their size, and as small (MML files to about 44 %, MIDI files to 17 %).
export function zipEntry(bytes) {
  const stream = new ZipDeflate('', { level: 1, mem: 4 });
  const chunks = [];
  stream.ondata = (error, chunk) => {
    if (error) throw error;
    chunks.push(chunk);
  };
  stream.push(bytes, true);
  return { deflated: joined(chunks), size: stream.size, crc: stream.crc };
}

function joined(chunks) {
  if (chunks.length === 1) return chunks[0];
  const whole = new Uint8Array(chunks.reduce((total, chunk) => total + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}
