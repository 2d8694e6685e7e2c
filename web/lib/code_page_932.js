// Code page 932 (Japanese) as the converter reads it: formats/code_page_932.hpp
// says which bytes make valid code page 932 text, and this is the page's copy
// of that rule. ASCII bytes, half-width katakana (0xA1 to 0xDF) and
// double-byte characters (a lead byte 0x81 to 0x9F or 0xE0 to 0xFC, a trail
// byte 0x40 to 0x7E or 0x80 to 0xFC) that the decoder knows; the single bytes
// 0x80, 0xA0 and 0xFD to 0xFF are no characters, whatever a browser's
// Shift_JIS decoder makes of them. web/tests/node_check.js holds this copy
// to the converter's over every title of one and two bytes.

const decoder = new TextDecoder('shift_jis', { fatal: true });

const leadByte = (byte) => (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
const trailByte = (byte) => byte >= 0x40 && byte <= 0xfc && byte !== 0x7f;
const singleByte = (byte) => byte < 0x80 || (byte >= 0xa1 && byte <= 0xdf);

// Whether the bytes are single bytes and lead-and-trail pairs of the ranges
// above, with no lead byte left at the end.
export function codePage932Shaped(bytes) {
  for (let i = 0; i < bytes.length; ++i) {
    if (singleByte(bytes[i])) continue;
    if (!leadByte(bytes[i]) || i + 1 === bytes.length || !trailByte(bytes[i + 1])) return false;
    ++i;
  }
  return true;
}

// The text of valid code page 932 bytes, or null.
export function codePage932Text(bytes) {
  if (!codePage932Shaped(bytes)) return null;
  try {
    return decoder.decode(bytes);
  } catch {
    return null;
  }
}

const isAscii = (bytes) => bytes.every((byte) => byte < 0x80);
// C0 and C1 controls and DEL.
const control = /[\u0000-\u001f\u007f-\u009f]/u;

// A song title's text as `tonvert --title-encoding=cp932` decodes it for
// file names: plain ASCII as it is; otherwise the code page 932 text, or
// null (the title is named by its bytes) when the bytes are not valid there
// or the text holds a control character.
export function decodedTitle(bytes) {
  if (isAscii(bytes)) return String.fromCharCode(...bytes);
  const text = codePage932Text(bytes);
  return text === null || control.test(text) ? null : text;
}
