// A file as a zip entry holds it, {deflated, size, crc}, made by libdeflate
// (WebAssembly) in one call: a gzip member at level 1, whose deflate data is
// the entry's and whose trailer holds the CRC-32 and the size. The open
// collection keeps each MML file so, and the workers make the zip's MIDI
// files so, each worker its own songs; the zip then frames the entries as
// they are (zip_writer.js). In two Chromium workers at once, libdeflate
// deflates the bench collection's files three to four times as fast as
// fflate or the browser's CompressionStream (bench/deflate_speed.js), to
// about the same size (MML files to 43 %, MIDI files to 17 %).
import { gzip } from '../node_modules/libdeflate/index.js';

export function zipEntry(bytes) {
  const member = gzip(bytes, 1);
  const start = deflateStart(member);
  const end = member.length - 8;
  const trailer = new DataView(member.buffer, member.byteOffset, member.length);
  if (start < 0 || end < start || trailer.getUint32(end + 4, true) !== bytes.length >>> 0) {
    throw new Error('libdeflate did not give the file as one gzip member');
  }
  return { deflated: member.subarray(start, end), size: bytes.length, crc: trailer.getUint32(end, true) };
}

// Where a gzip member's deflate data starts: after its 10-byte header and
// the fields its flags add (extra field, name, comment, header CRC); -1 when
// it is not a gzip member of deflate data.
function deflateStart(gzip) {
  if (gzip.length < 18 || gzip[0] !== 0x1f || gzip[1] !== 0x8b || gzip[2] !== 8) return -1;
  const flags = gzip[3];
  let at = 10;
  if (flags & 4) at += 2 + (gzip[at] | (gzip[at + 1] << 8));
  for (const flag of [8, 16]) {
    if (!(flags & flag)) continue;
    while (at < gzip.length && gzip[at] !== 0) ++at;
    ++at;
  }
  if (flags & 2) at += 2;
  return at;
}
