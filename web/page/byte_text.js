// Bytes from the music file shown as text. Titles and voice names are bytes
// in the code page of the system that wrote them, most often code page 932;
// they are decoded from it where their bytes are valid there (as the
// converter defines it: code_page_932.js), and shown as bytes (\xNN)
// otherwise. File names keep the bytes themselves.
import { codePage932Text } from '../lib/code_page_932.js';

const strict = new TextDecoder('shift_jis', { fatal: true });
const lenient = new TextDecoder('shift_jis');

function escaped(bytes) {
  let text = '';
  for (const byte of bytes) {
    text += byte >= 0x20 && byte < 0x7f && byte !== 0x5c
      ? String.fromCharCode(byte)
      : `\\x${byte.toString(16).padStart(2, '0').toUpperCase()}`;
  }
  return text;
}

// The text of a title or name: code page 932, or the bytes escaped.
export function titleText(bytes) {
  return codePage932Text(bytes) ?? escaped(bytes);
}

// A title or name as the page shows it: as titleText, with the control
// characters that code page 932 decodes (and that show as nothing, or break
// a line) as \xNN too.
export function shownText(bytes) {
  return controlsEscaped(titleText(bytes));
}

// Control characters in a text as \xNN; with `lines`, its CRs and LFs kept.
export function controlsEscaped(text, { lines = false } = {}) {
  const controls = lines ? /[\x00-\x09\x0b\x0c\x0e-\x1f\x7f-\x9f]/g : /[\x00-\x1f\x7f-\x9f]/g;
  return text.replace(controls, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0').toUpperCase()}`);
}

// Whether the bytes read as code page 932.
export function isCodePage932(bytes) {
  return codePage932Text(bytes) !== null;
}

// An MML file for reading: code page 932, with U+FFFD for bytes that are
// not valid there.
export function previewText(bytes) {
  return lenient.decode(bytes);
}

// Text typed into the page as bytes: code page 932, as titles and names are
// written; a character the code page lacks is written in UTF-8. The table of
// the code page's characters is taken from the browser's own decoder: built
// bit by bit while the page is idle once prepare() is called (all at once it
// takes the page's thread for 100 ms and more), or at once on first use.
export class TypedTextEncoder {
  #table = null;
  #building = null;  // {table, codes}: the table so far, the byte sequences left

  bytes(text) {
    if (/^[\x00-\x7f]*$/.test(text)) return Uint8Array.from(text, (c) => c.charCodeAt(0));
    const table = this.#codePage932();
    const utf8 = new TextEncoder();
    const out = [];
    for (const character of text) out.push(...(table.get(character) ?? utf8.encode(character)));
    return Uint8Array.from(out);
  }

  // Builds the table in idle time.
  prepare() {
    if (this.#table || this.#building) return;
    this.#building = { table: new Map(), codes: codePage932Codes() };
    const idle = globalThis.requestIdleCallback ?? ((work) => setTimeout(() => work({ timeRemaining: () => 8 }), 1));
    const step = (deadline) => {
      if (!this.#building) return;
      if (this.#build(() => deadline.timeRemaining() > 1)) idle(step);
    };
    idle(step);
  }

  // Adds to the table while `more()`; true when codes are left.
  #build(more) {
    const { table, codes } = this.#building;
    let count = 0;
    for (let next = codes.next(); !next.done; next = codes.next()) {
      const bytes = next.value;
      try {
        const text = strict.decode(Uint8Array.from(bytes));
        if (text.length === 1 && !table.has(text)) table.set(text, bytes);
      } catch {
        // not a character of the code page
      }
      if (++count % 64 === 0 && !more()) return true;
    }
    this.#table = table;
    this.#building = null;
    return false;
  }

  #codePage932() {
    if (this.#table) return this.#table;
    if (!this.#building) this.#building = { table: new Map(), codes: codePage932Codes() };
    this.#build(() => true);
    return this.#table;
  }
}

// Every byte sequence of one character in code page 932, single bytes first.
function* codePage932Codes() {
  for (let byte = 0; byte < 0x80; ++byte) yield [byte];
  for (let byte = 0xa1; byte <= 0xdf; ++byte) yield [byte];
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    if (lead > 0x9f && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; ++trail) if (trail !== 0x7f) yield [lead, trail];
  }
}
