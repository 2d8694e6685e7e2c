// A file as a zip entry holds it, {deflated, size, crc}. zipEntry() makes
// it with fflate: deflated in one call, its CRC-32 counted by fflate's
// pass-through zip stream (in Node, 10 to 15 % faster together than its
// deflating zip stream); the open collection keeps each MML file so.
// streamedZipEntry() makes it with the browser's own compression stream;
// the zip's MIDI files are made so in the workers, each worker its own
// songs. The zip then frames the entries as they are (zip_writer.js).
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

// The same from a gzip compression stream: the deflate data between the
// gzip header and trailer is the entry's, and the trailer holds the CRC-32
// and the size, so the browser's zlib does both passes natively. On one
// free core fflate is the faster, but two workers at once deflate the
// bench collection's MIDI files so in about three quarters of fflate's
// time, and 6 % smaller. Where there is no CompressionStream, zipEntry().
export async function streamedZipEntry(bytes) {
  if (typeof CompressionStream !== 'function') return zipEntry(bytes);
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  // A failure of either shows on the readable side.
  writer.write(bytes).catch(() => {});
  writer.close().catch(() => {});
  const gzip = new Uint8Array(await new Response(stream.readable).arrayBuffer());
  const start = deflateStart(gzip);
  const end = gzip.length - 8;
  const trailer = new DataView(gzip.buffer, gzip.byteOffset, gzip.length);
  if (start < 0 || end < start || trailer.getUint32(end + 4, true) !== bytes.length >>> 0) {
    throw new Error('the compression stream did not give the file as one gzip member');
  }
  return { deflated: gzip.subarray(start, end), size: bytes.length, crc: trailer.getUint32(end, true) };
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
