// The names under which the page saves a song's files, one name per song and
// kind: the zip entry and the single download carry the same one.
import { decodedTitle } from './code_page_932.js';

// What Windows or a browser refuses in a file name: the separators, the
// characters : * ? " < > | and control characters. Each is saved as '_'.
const refused = /[\\/:*?"<>|\p{Cc}]/gu;

// The bytes of a title that is not code page 932 text: ASCII as it is, the
// other bytes as %NN.
function escapedBytes(bytes) {
  let text = '';
  for (const byte of bytes) {
    text += byte < 0x80 ? String.fromCharCode(byte) : `%${byte.toString(16).padStart(2, '0').toUpperCase()}`;
  }
  return text;
}

// "NN Title.mml" (or another extension, ".mid") for song `number` with the
// title's bytes: the title decoded from code page 932 as
// `tonvert --title-encoding=cp932` decodes it, or its bytes with those
// beyond ASCII as %NN; then every character that Windows or a browser
// refuses becomes '_'. `changed` tells whether the name shows the title
// otherwise than as it is: a character replaced, or bytes written as %NN.
export function songFileName(number, title, extension = '.mml') {
  const text = decodedTitle(title);
  const shown = text ?? escapedBytes(title);
  const safe = shown.replace(refused, '_');
  return {
    name: `${String(number).padStart(2, '0')} ${safe}${extension}`,
    changed: safe !== shown || (text === null && title.some((byte) => byte >= 0x80)),
  };
}
