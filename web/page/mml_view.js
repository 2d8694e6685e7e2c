// The shown song's MML file, and where the music is in it: while the song
// plays, the bar each part plays is marked, and in the part followed the
// note too, with a band across its line, kept in view. A click on the text
// names the note there. Where things stand comes from the converter (the
// positions that come with the song's timeline, lib/mml_positions.js) as
// byte offsets in the file; here they become places in the decoded text.
// Nothing reads the MML text to find a note.
import {
  barSpan, partAt, pieceAt, writtenAt, writtenCount, writtenOfPiece, writtenSpan,
} from '../lib/mml_positions.js';
import { previewText } from './byte_text.js';

const decoder = new TextDecoder('shift_jis');
const highlights = globalThis.CSS?.highlights ?? null;

// The last index of `values` whose value is at most `value`.
function lastAtMost(values, value) {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle] <= value) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

export class MmlView {
  #pre;
  #text = null;        // the text node
  #band;               // the band across the followed part's line
  #bytes = new Uint8Array(0);
  #lineBytes = [0];    // per line: its first byte
  #lineChars = [0];    // per line: its first character in the text
  #lineAscii = [];     // per line: whether its bytes are ASCII alone
  #positions = null;   // the timeline's `mml`
  #followPart = 0;
  #shown = '';         // what is marked, to mark again only on a change
  #metrics = null;     // {lineHeight, top, width, charWidth} of the text as laid out
  #scroll = null;      // {top, left, width, height} of the view, as last scrolled or sized
  #onPick;

  // pre: the element that shows the file; onPick(part, written): a click
  // on the text, at written note or rest `written` of part `part`.
  constructor(pre, { onPick = () => {} } = {}) {
    this.#pre = pre;
    this.#onPick = onPick;
    this.#band = document.createElement('div');
    this.#band.className = 'line-mark';
    this.#band.hidden = true;
    pre.addEventListener('click', (event) => this.#clicked(event));
    pre.addEventListener('scroll', () => {
      this.#scroll = null;
    });
    new ResizeObserver(() => this.resized()).observe(pre);
  }

  get followPart() {
    return this.#followPart;
  }

  // The part whose line is followed.
  set followPart(part) {
    if (part === null || part === undefined) return;
    this.#followPart = part;
    this.#shown = '';
  }

  // A new text of the file, with its positions (null: none).
  show(bytes, positions) {
    const text = previewText(bytes);
    if (text !== this.#text?.data) {
      this.#text = document.createTextNode(text);
      this.#pre.replaceChildren(this.#band, this.#text);
      this.#bytes = bytes;
      this.#lineBytes = [0];
      this.#lineAscii = [];
      let ascii = true;
      for (let i = 0; i < bytes.length; ++i) {
        if (bytes[i] >= 0x80) ascii = false;
        if (bytes[i] === 0x0a) {
          this.#lineAscii.push(ascii);
          this.#lineBytes.push(i + 1);
          ascii = true;
        }
      }
      this.#lineAscii.push(ascii);
      // A line feed is never part of a character of two bytes, so the text
      // has one where the bytes have one.
      this.#lineChars = [0];
      for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) this.#lineChars.push(at + 1);
    }
    this.#positions = positions;
    this.#metrics = null;
    if (this.#followPart >= (positions?.parts.length ?? 0)) this.#followPart = 0;
    this.clear();
  }

  // The text's measures, read from the layout once per text (and again
  // when the view is resized), not at every mark while the song plays.
  #measure() {
    if (this.#metrics) return this.#metrics;
    const style = getComputedStyle(this.#pre);
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(20);
    probe.style.visibility = 'hidden';
    probe.style.position = 'absolute';
    this.#pre.append(probe);
    const charWidth = probe.getBoundingClientRect().width / 20;
    probe.remove();
    this.#metrics = {
      lineHeight: parseFloat(style.lineHeight) || 18, top: parseFloat(style.paddingTop) || 0,
      left: parseFloat(style.paddingLeft) || 0, width: this.#pre.scrollWidth, charWidth,
    };
    return this.#metrics;
  }

  // The view changed its size: measure again.
  resized() {
    this.#metrics = null;
    this.#scroll = null;
  }

  // Where the view is scrolled, and its size: read from the layout after a
  // scroll or a resize only.
  #view() {
    const pre = this.#pre;
    this.#scroll ??= { top: pre.scrollTop, left: pre.scrollLeft, width: pre.clientWidth, height: pre.clientHeight };
    return this.#scroll;
  }

  // Nothing marked.
  clear() {
    this.#shown = '';
    this.#band.hidden = true;
    highlights?.delete('mml-bars');
    highlights?.delete('mml-bar');
    highlights?.delete('mml-note');
  }

  // Marks what plays at `tick` (null: nothing); follow: keep the followed
  // part's line in view.
  playAt(tick, { follow = false } = {}) {
    const positions = this.#positions;
    if (tick === null || !positions) {
      if (this.#shown) this.clear();
      return;
    }
    const playing = positions.parts.map((part) => {
      const i = pieceAt(part, tick);
      return i < 0 ? -1 : writtenOfPiece(part, i);
    });
    const key = `${this.#followPart}:${playing.join()}`;
    if (key === this.#shown) return;
    this.#mark(playing, follow);
    this.#shown = key;
  }

  // Marks written note or rest `written` of part `part` alone, and brings
  // it into view: where a click on the roll or a warning goes.
  showWritten(part, written) {
    const positions = this.#positions;
    if (!positions?.parts[part]) return;
    this.#followPart = part;
    const playing = positions.parts.map((_, p) => (p === part ? written : -1));
    this.#mark(playing, true);
    this.#shown = `${part}:${playing.join()}`;
  }

  // Brings byte `offset` of the file into view with a band across its
  // line (a warning about no note).
  showOffset(offset) {
    this.clear();
    const line = this.#lineOf(offset);
    this.#placeBand(line);
    this.#reveal(line, null);
  }

  // The marked text, for the checks: {line (from 0), bar, note} as text.
  get marked() {
    const text = (name) => {
      const highlight = highlights?.get(name);
      return highlight ? [...highlight].map((range) => range.toString()) : [];
    };
    return { line: this.#band.hidden ? null : this.#bandLine, bars: text('mml-bars'), bar: text('mml-bar')[0] ?? null, note: text('mml-note')[0] ?? null };
  }

  #bandLine = null;

  #mark(playing, follow) {
    const positions = this.#positions;
    const bars = [];
    let bar = null;
    let note = null;
    playing.forEach((w, p) => {
      const part = positions.parts[p];
      if (w < 0 || w >= writtenCount(part)) return;
      const piece = writtenSpan(part, w);
      const span = barSpan(part, piece.bar);
      if (p === this.#followPart) {
        bar = this.#range(span.start, span.end);
        note = { range: this.#range(piece.start, piece.end), start: piece.start, end: piece.end };
      } else {
        bars.push(this.#range(span.start, span.end));
      }
    });
    if (highlights) {
      highlights.set('mml-bars', new Highlight(...bars));
      if (bar) highlights.set('mml-bar', new Highlight(bar));
      else highlights.delete('mml-bar');
      if (note) highlights.set('mml-note', new Highlight(note.range));
      else highlights.delete('mml-note');
    }
    if (!note) return;
    const line = this.#lineOf(note.start);
    this.#placeBand(line);
    if (follow) this.#reveal(line, note);
  }

  #placeBand(line) {
    const { lineHeight, top, width } = this.#measure();
    this.#band.style.top = `${top + line * lineHeight}px`;
    this.#band.style.height = `${lineHeight}px`;
    this.#band.style.width = `${width}px`;
    this.#band.hidden = false;
    this.#bandLine = line;
  }

  // Scrolls so that the line (and the note, from `start` to `end` in the
  // file) is in view. On a line of ASCII alone a character is a column of
  // the font's width; another line asks the layout where the note is.
  #reveal(line, note) {
    const pre = this.#pre;
    const { lineHeight, left, charWidth } = this.#measure();
    const view = this.#view();
    const top = line * lineHeight;
    if (top < view.top || top + 2 * lineHeight > view.top + view.height) {
      view.top = Math.max(0, top - view.height / 3);
      pre.scrollTop = view.top;
    }
    if (!note) return;
    let from;
    let to;
    if (this.#lineAscii[line]) {
      from = left + (note.start - this.#lineBytes[line]) * charWidth;
      to = left + (note.end - this.#lineBytes[line]) * charWidth;
    } else {
      const box = note.range.getBoundingClientRect();
      const origin = pre.getBoundingClientRect().left - pre.scrollLeft;
      from = box.left - origin;
      to = box.right - origin;
    }
    if (from < view.left || to > view.left + view.width) {
      view.left = Math.max(0, from - view.width / 3);
      pre.scrollLeft = view.left;
    }
  }

  #lineOf(offset) {
    return Math.max(0, lastAtMost(this.#lineBytes, offset));
  }

  // The text's character at byte `offset` of the file.
  #charOf(offset) {
    const line = this.#lineOf(offset);
    const from = this.#lineBytes[line];
    if (this.#lineAscii[line]) return this.#lineChars[line] + (offset - from);
    return this.#lineChars[line] + decoder.decode(this.#bytes.subarray(from, offset)).length;
  }

  // The byte of the file at character `char` of the text.
  #byteOf(char) {
    const line = Math.max(0, lastAtMost(this.#lineChars, char));
    const from = this.#lineBytes[line];
    const into = char - this.#lineChars[line];
    if (this.#lineAscii[line]) return from + into;
    const end = this.#lineBytes[line + 1] ?? this.#bytes.length;
    let at = from;
    while (at < end && decoder.decode(this.#bytes.subarray(from, at + 1)).length <= into) ++at;
    return at;
  }

  #range(start, end) {
    const range = new Range();
    const length = this.#text.length;
    range.setStart(this.#text, Math.min(length, this.#charOf(start)));
    range.setEnd(this.#text, Math.min(length, this.#charOf(end)));
    return range;
  }

  #clicked(event) {
    const positions = this.#positions;
    if (!positions || !this.#text || !document.getSelection()?.isCollapsed) return;
    const caret = document.caretPositionFromPoint?.(event.clientX, event.clientY);
    const node = caret ? caret.offsetNode : document.caretRangeFromPoint?.(event.clientX, event.clientY)?.startContainer;
    const offset = caret ? caret.offset : document.caretRangeFromPoint?.(event.clientX, event.clientY)?.startOffset;
    if (node !== this.#text || offset === undefined) return;
    const byte = this.#byteOf(offset);
    const p = partAt(positions, byte);
    if (p < 0) return;
    const written = writtenAt(positions.parts[p], byte);
    if (written < 0) return;
    this.#onPick(p, written);
  }
}
