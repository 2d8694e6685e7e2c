// The voice table editor: a row per voice the songs use (every voice on
// request, and every voice with a text or an offset), filtered by name or
// number. A row holds the listed number, the voice bank's name, the MML
// text, the octave and volume offsets, and how many songs use the voice (a
// button that shows them in the song list). Offsets take the whole numbers
// the voice table file reader takes, -32768 to 32767; anything else is
// marked invalid, and the row keeps the value it had, which it says.
// Rows are made once and kept, so that a row being typed into stays put
// while the list of used voices grows. They are grid rows of a table in
// ARIA terms, each laid out and painted only near the view
// (content-visibility), so that typing costs the same with 128 voices as
// with 8.
import { fieldBytes } from '../lib/voice_table_text.js';
import { TypedTextEncoder, shownText, titleText } from './byte_text.js';
import { sameBytes } from './voice_table_model.js';

export const offsetRange = { min: -32768, max: 32767 };

// A number field's value: a whole number in range, 0 for an empty field,
// or null when the field holds anything else.
export function offsetValue(input) {
  if (input.validity?.badInput) return null;
  const text = input.value.trim();
  if (text === '') return 0;
  if (!/^[+-]?\d+$/.test(text)) return null;
  const value = Number(text);
  return value >= offsetRange.min && value <= offsetRange.max ? value : null;
}

const minus = (value) => String(value).replace('-', '\u2212');

export class VoiceEditor {
  constructor({ body, filter, showAll, empty, onShowSongs }) {
    this.body = body;
    this.filterInput = filter;
    this.showAllBox = showAll;
    this.emptyNote = empty;
    this.onShowSongs = onShowSongs;
    this.model = null;
    this.names = new Array(128).fill(null);
    this.bankGiven = true;
    this.counts = new Array(128).fill(0);
    this.shownCounts = new Array(128).fill(0);
    this.rows = new Map();  // voice number → {row, text, octave, volume, songs}
    this.encoder = new TypedTextEncoder();
    filter.addEventListener('input', () => this.render());
    showAll.addEventListener('change', () => this.render());
  }

  setModel(model) {
    this.model = model;
    this.encoder.prepare();
    for (const n of this.rows.keys()) this.refresh([n]);
    this.render();
  }

  // names: 128 names (bytes or null); bankGiven: whether there is a bank;
  // bankEmpty: whether it holds no voice.
  setNames(names, bankGiven, bankEmpty = false) {
    this.names = names;
    this.bankGiven = bankGiven;
    this.bankEmpty = bankEmpty;
    this.rows.clear();
    this.body.replaceChildren();
    this.render();
  }

  // counts: per voice number, how many songs select it (known so far).
  setCounts(counts) {
    const changed = [];
    for (let n = 0; n < counts.length; ++n) if (counts[n] !== this.shownCounts[n]) changed.push(n);
    this.counts = counts;
    this.shownCounts = [...counts];
    for (const n of changed) {
      const parts = this.rows.get(n);
      if (parts) this.#showCount(n, parts.songs);
    }
    if (changed.some((n) => this.counts[n] === 0 || !this.rows.get(n)?.row.isConnected)) this.render();
  }

  nameText(n) {
    return this.names[n] ? shownText(this.names[n]) : '';
  }

  // A text field's value as the table keeps it: code page 932 bytes, the
  // voice table file's delimiters as spaces; null when empty.
  #typed(input) {
    return input.value === '' ? null : Uint8Array.from(fieldBytes(this.encoder.bytes(input.value)));
  }

  #label(n) {
    const name = this.nameText(n);
    return name ? `voice ${n + 1}, ${name}` : `voice ${n + 1}`;
  }

  #wanted(n) {
    const entry = this.model.entries[n];
    const inUse = this.counts[n] > 0 || entry.text !== null || entry.octave !== 0 || entry.volume !== 0;
    if (!inUse && !this.showAllBox.checked) return false;
    const query = this.filterInput.value.trim().toLowerCase();
    if (!query) return true;
    return String(n + 1) === query || this.nameText(n).toLowerCase().includes(query);
  }

  // Puts the wanted rows in the table in voice order, keeping rows that
  // stay where they are.
  render() {
    if (!this.model) return;
    let next = this.body.firstElementChild;
    let shown = 0;
    for (let n = 0; n < 128; ++n) {
      const wanted = this.#wanted(n);
      const parts = this.rows.get(n);
      if (!wanted) {
        if (parts?.row.isConnected) {
          if (next === parts.row) next = next.nextElementSibling;
          parts.row.remove();
        }
        continue;
      }
      shown += 1;
      const row = (parts ?? this.#make(n)).row;
      if (row === next) {
        next = next.nextElementSibling;
      } else {
        this.body.insertBefore(row, next);
      }
    }
    this.emptyNote.hidden = shown > 0;
    this.emptyNote.textContent = this.filterInput.value.trim()
      ? 'No voice matches.'
      : 'The songs select no voice (so far).';
  }

  // Shows the model's values in the rows of these voices.
  refresh(voices) {
    for (const n of voices) {
      const parts = this.rows.get(n);
      if (!parts) continue;
      const entry = this.model.entries[n];
      // The field keeps what was typed while the table holds it (a comma
      // typed is kept as a space).
      if (!sameBytes(this.#typed(parts.text), entry.text)) {
        parts.text.value = entry.text === null ? '' : titleText(entry.text);
      }
      for (const key of ['octave', 'volume']) {
        parts[key].value = String(entry[key]);
        this.#markValid(parts, key, true);
      }
      parts.row.classList.toggle('unused', this.counts[n] === 0);
    }
    this.render();
  }

  // The button's name begins with what it shows ("12 songs"); the rest is
  // for a screen reader: "... use voice 6, Accordion".
  #showCount(n, button) {
    const count = this.counts[n];
    const hidden = document.createElement('span');
    hidden.className = 'visually-hidden';
    hidden.textContent = ` ${count === 1 ? 'uses' : 'use'} ${this.#label(n)}`;
    button.replaceChildren(count === 0 ? 'none' : `${count} song${count === 1 ? '' : 's'}`, hidden);
    button.disabled = count === 0;
    button.closest('[role="row"]')?.classList.toggle('unused', count === 0);
  }

  #markValid(parts, key, valid) {
    const input = parts[key];
    input.setAttribute('aria-invalid', String(!valid));
    parts[`${key}Error`].textContent = valid ? ''
      : `Not a whole number from ${minus(offsetRange.min)} to ${offsetRange.max}: `
        + `${minus(this.model.entries[Number(parts.row.dataset.voice) - 1][key])} is used.`;
  }

  #make(n) {
    const entry = this.model.entries[n];
    const row = document.createElement('div');
    row.setAttribute('role', 'row');
    row.className = 'voice-row';
    row.dataset.voice = String(n + 1);
    const parts = { row };
    const cell = (className, role = 'cell') => {
      const element = document.createElement('span');
      element.setAttribute('role', role);
      element.className = className;
      row.append(element);
      return element;
    };
    cell('number', 'rowheader').textContent = String(n + 1);

    const name = cell('name');
    if (this.names[n]) {
      name.textContent = shownText(this.names[n]);
    } else {
      // A bank of no voices is said once, in the messages; its rows stay
      // quiet.
      name.className = 'name none';
      name.textContent = !this.bankGiven ? 'no voice bank' : this.bankEmpty ? '–' : 'not in the bank';
    }

    const label = this.#label(n);
    const textCell = cell('text');
    const text = document.createElement('input');
    text.type = 'text';
    text.name = `text-${n + 1}`;
    text.spellcheck = false;
    text.autocomplete = 'off';
    text.placeholder = '@0';
    text.value = entry.text === null ? '' : titleText(entry.text);
    text.setAttribute('aria-label', `MML text of ${label}`);
    text.addEventListener('input', (event) => this.model.set(n, 'text', this.#typed(text), event.timeStamp));
    // A step ends when the field is left (not at each "change", which a
    // number field fires for every arrow press).
    text.addEventListener('blur', () => this.model.seal());
    textCell.append(text);
    parts.text = text;

    for (const [key, word] of [['octave', 'Octave'], ['volume', 'Volume']]) {
      const offsetCell = cell(key);
      offsetCell.dataset.label = word;
      const input = document.createElement('input');
      input.type = 'number';
      input.name = `${key}-${n + 1}`;
      input.step = '1';
      input.min = String(offsetRange.min);
      input.max = String(offsetRange.max);
      input.value = String(entry[key]);
      input.setAttribute('aria-label', `${word} offset of ${label}`);
      const error = document.createElement('span');
      error.className = 'invalid';
      error.id = `${key}-error-${n + 1}`;
      input.setAttribute('aria-describedby', error.id);
      input.addEventListener('input', (event) => {
        const value = offsetValue(input);
        this.#markValid(parts, key, value !== null);
        if (value !== null) this.model.set(n, key, value, event.timeStamp);
      });
      input.addEventListener('blur', () => this.model.seal());
      offsetCell.append(input, error);
      parts[key] = input;
      parts[`${key}Error`] = error;
    }

    const songs = document.createElement('button');
    songs.type = 'button';
    songs.addEventListener('click', () => this.onShowSongs(n));
    cell('songs').append(songs);
    parts.songs = songs;
    this.rows.set(n, parts);
    this.#showCount(n, songs);
    return parts;
  }
}

