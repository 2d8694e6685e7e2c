// A file as a zip entry holds it, {deflated, size, crc}, made by fflate:
// deflated in one call, its CRC-32 counted by fflate's pass-through zip
// stream (in Node, 10 to 15 % faster together than its deflating zip
// stream). The open collection keeps each MML file so, and the zip's MIDI
// files are made so in the workers, each worker its own songs; the zip then
// frames the entries as they are (zip_writer.js).
import { ZipPassThrough, deflateSync } from '../node_modules/fflate/esm/browser.js';

// Level 1, the fastest, with a hash table of 2^16 entries (mem 4): on the
// bench collection's MIDI files half as fast again as fflate's default for
// their size, and as small (MML files to about 44 %, MIDI files to 17 %).
export function zipEntry(bytes) {
  const counted = new ZipPassThrough('');
  counted.ondata = () => {};
  counted.push(bytes, true);
  return { deflated: deflateSync(bytes, { level: 1, mem: 4 }), size: bytes.length, crc: counted.crc };
}
