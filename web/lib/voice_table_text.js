// Writes a voice table file from the editor's rows, in the form the converter
// reads: one line per voice, "N<TAB>text[<TAB>O..][<TAB>V..]<TAB>/* name */"
// with CR LF line ends. Fields are split at commas, TABs, CRs and LFs and a
// line ends at a zero byte, so those bytes in a text or a name are written as
// spaces; an empty text is written "@0", which selects no voice, as a voice
// with no text does.

const tab = 0x09;
const space = 0x20;
const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));

function isDelimiter(byte) {
  return byte === 0x2c || byte === tab || byte === 0x0d || byte === 0x0a || byte === 0;
}

// The bytes as one field: delimiters become spaces.
export function fieldBytes(bytes) {
  return Array.from(bytes, (byte) => (isDelimiter(byte) ? space : byte));
}

// The option value text that reads back as `value`: "+" counts up, "-" down,
// a digit 1 to 9 sets the value (negative after a "-"). Null for 0, which
// needs no option.
export function optionValueText(value) {
  if (!Number.isInteger(value) || value === 0) return null;
  const size = Math.abs(value);
  const sign = value < 0 ? '-' : '';
  if (size <= 9) return sign + String(size);
  return sign + '9' + (value < 0 ? '-' : '+').repeat(size - 9);
}

// The value the converter reads from an option's text after its letter
// ("+3", "-2", "9+++"): "+" counts up, "-" down, a digit 1 to 9 sets the
// value (negative after a "-"), anything else is passed over; the result
// wraps as a signed 16-bit number. As the reader does, byte for byte
// (web/tests/node_check.js holds the two together).
export function optionValue(text) {
  let value = 0;
  for (const c of text) {
    if (c === '+') value = (value + 1) & 0xffff;
    else if (c === '-') value = (value - 1) & 0xffff;
    else if (c >= '1' && c <= '9') {
      const digit = c.charCodeAt(0) - 48;
      value = value >= 0x8000 ? (-digit) & 0xffff : digit;
    }
  }
  return value >= 0x8000 ? value - 0x10000 : value;
}

// The octave and volume options of a voice table file's line (bytes, its
// LF gone) that do not mean what they show: whose text after the letter
// is neither a whole number that the converter reads as that number nor a
// digit (signed or not) followed by steps one way, as the editor writes
// them ("9+++" is 12, "--" is -2). "O+9999999" reads as 9, "O-x" as -1,
// "Vfoo" as 0, "O12" as 2. [{kind: 'octave' or 'volume',
// text (the field), used (the value read)}]. A line with fewer than two
// fields has none (the converter passes it over).
export function unreadOptions(line) {
  let text = '';
  for (const byte of line) {
    if (byte === 0) break;
    text += String.fromCharCode(byte);
  }
  const fields = text.split(/[,\t\r\n]+/).filter((field) => field !== '');
  const out = [];
  for (const field of fields.slice(2)) {
    const letter = field[0].toLowerCase();
    if (letter !== 'o' && letter !== 'v') continue;
    const written = field.slice(1);
    const used = optionValue(written);
    const plain = /^[+-]?\d+$/.test(written) && Number(written) === used;
    if (plain || /^-?[1-9]?(\+*|-*)$/.test(written)) continue;
    out.push({ kind: letter === 'o' ? 'octave' : 'volume', text: field, used });
  }
  return out;
}

// rows: [{number (voice number, 0 to 127), text (Uint8Array or null),
// octave, volume, name (Uint8Array or null)}]. Returns the file's bytes.
export function writeVoiceTable(rows) {
  const out = [];
  for (const row of [...rows].sort((a, b) => a.number - b.number)) {
    out.push(...ascii(String(row.number + 1)), tab);
    const text = row.text && row.text.length > 0 ? fieldBytes(row.text) : ascii('@0');
    out.push(...text, tab);
    const octave = optionValueText(row.octave);
    if (octave !== null) out.push(...ascii('O' + octave), tab);
    const volume = optionValueText(row.volume);
    if (volume !== null) out.push(...ascii('V' + volume), tab);
    out.push(...ascii('/* '));
    out.push(...(row.name ? fieldBytes(row.name) : ascii('#' + row.number)));
    out.push(...ascii(' */'), 0x0d, 0x0a);
  }
  return Uint8Array.from(out);
}
