// The voice table the songs are converted with, as the editor holds it: 128
// entries {text (bytes or null), octave, volume} by voice number, the voice
// table file it was filled from (what "reset" goes back to), and the undo
// and redo steps. Every change is a step; typing into one field is one step
// until the field is left (seal()), another field is edited or two seconds
// pass. A step that ends where it began is dropped.
import { writeVoiceTable } from '../lib/voice_table_text.js';

export const voiceNumbers = 128;
const mergeMs = 2000;
const maxSteps = 500;

const emptyEntry = () => ({ text: null, octave: 0, volume: 0 });
const copyEntry = (entry) => ({ text: entry.text ? Uint8Array.from(entry.text) : null,
  octave: entry.octave, volume: entry.volume });

export function sameBytes(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

export function sameEntry(a, b) {
  return sameBytes(a.text, b.text) && a.octave === b.octave && a.volume === b.volume;
}

const isEmpty = (entry) => entry.text === null && entry.octave === 0 && entry.volume === 0;

export class VoiceTableModel {
  // file: {name, bytes, entries} of a chosen voice table file, or null.
  constructor(file = null) {
    this.file = file;
    this.entries = file ? file.entries.map(copyEntry) : Array.from({ length: voiceNumbers }, emptyEntry);
    this.undoSteps = [];
    this.redoSteps = [];
    this.listeners = new Set();
  }

  onChange(listener) {
    this.listeners.add(listener);
  }

  // The entries "reset" goes back to: the file's, or none.
  baseEntries() {
    return this.file ? this.file.entries : Array.from({ length: voiceNumbers }, emptyEntry);
  }

  // Whether the table differs from what it was filled from.
  isEdited() {
    const base = this.baseEntries();
    return this.entries.some((entry, n) => !sameEntry(entry, base[n]));
  }

  // Changes one field of voice n ('text', 'octave' or 'volume'); typing
  // into one field makes one step. `at`: the time stamp of the input event,
  // which the listeners get.
  set(n, field, value, at = performance.now()) {
    const before = copyEntry(this.entries[n]);
    const after = { ...copyEntry(before), [field]: value };
    if (sameEntry(before, after)) return;
    const now = Date.now();
    const top = this.undoSteps.at(-1);
    const group = `${n}:${field}`;
    if (top && top.group === group && now - top.at < mergeMs && this.redoSteps.length === 0) {
      top.changes[0].after = copyEntry(after);
      top.at = now;
      if (sameEntry(top.changes[0].before, after)) this.undoSteps.pop();
    } else {
      this.#push({ label: `voice ${n + 1}`, group, at: now, changes: [{ n, before, after: copyEntry(after) }] });
    }
    this.entries[n] = after;
    this.#changed([n], at, true);
  }

  // Ends the step being typed: the next edit makes a new one.
  seal() {
    const top = this.undoSteps.at(-1);
    if (top) top.group = null;
  }

  // Fills the table from a chosen voice table file (one step).
  fill(file) {
    this.file = file;
    this.#replaceAll(file.entries, `filled from ${file.name}`);
  }

  // Back to the file's entries, or to an empty table without a file.
  reset() {
    this.#replaceAll(this.baseEntries(), this.file ? `reset to ${this.file.name}` : 'reset');
  }

  // The file stays, the table with it: only "reset" changes its meaning.
  forgetFile() {
    this.file = null;
    this.#changed([]);
  }

  canUndo() {
    return this.undoSteps.length > 0;
  }

  canRedo() {
    return this.redoSteps.length > 0;
  }

  // The label of the step undo (or redo) would take back.
  undoLabel() {
    return this.undoSteps.at(-1)?.label ?? '';
  }

  redoLabel() {
    return this.redoSteps.at(-1)?.label ?? '';
  }

  undo() {
    const step = this.undoSteps.pop();
    if (!step) return;
    step.group = null;
    for (const { n, before } of step.changes) this.entries[n] = copyEntry(before);
    this.redoSteps.push(step);
    this.#changed(step.changes.map((c) => c.n));
  }

  redo() {
    const step = this.redoSteps.pop();
    if (!step) return;
    for (const { n, after } of step.changes) this.entries[n] = copyEntry(after);
    this.undoSteps.push(step);
    this.#changed(step.changes.map((c) => c.n));
  }

  // The voice table file the songs are converted with: none while the
  // table is empty and no file was chosen (a first run, which writes one),
  // the chosen file's own bytes while the table is as the file gave it, and
  // else the file of every voice with a text or an offset.
  conversionFile() {
    if (!this.file && this.entries.every(isEmpty)) return null;
    if (this.file && !this.isEdited()) return this.file.bytes;
    return writeVoiceTable(this.#rows(() => false, []));
  }

  // The voice table file to save: as conversionFile(), with a line for each
  // used voice too, for filling in. Null on a first run: the run's own
  // written file is the one to save then.
  savedFile(used, names) {
    const file = this.conversionFile();
    if (file === null || (this.file && file === this.file.bytes)) return file;
    return writeVoiceTable(this.#rows((n) => used[n], names));
  }

  #rows(include, names) {
    const rows = [];
    for (let n = 0; n < voiceNumbers; ++n) {
      const entry = this.entries[n];
      if (include(n) || !isEmpty(entry)) rows.push({ number: n, ...entry, name: names[n] ?? null });
    }
    return rows;
  }

  #replaceAll(target, label) {
    const changes = [];
    for (let n = 0; n < voiceNumbers; ++n) {
      if (!sameEntry(this.entries[n], target[n])) {
        changes.push({ n, before: copyEntry(this.entries[n]), after: copyEntry(target[n]) });
        this.entries[n] = copyEntry(target[n]);
      }
    }
    if (changes.length > 0) this.#push({ label, group: null, at: Date.now(), changes });
    this.#changed(changes.map((c) => c.n));
  }

  #push(step) {
    this.undoSteps.push(step);
    if (this.undoSteps.length > maxSteps) this.undoSteps.shift();
    this.redoSteps.length = 0;
  }

  // Tells the listeners which voices changed, when the change was asked for
  // (an input event's time stamp, or now), and whether it was typed into a
  // field (which then shows it already).
  #changed(voices, at = performance.now(), typed = false) {
    for (const listener of this.listeners) listener(voices, at, typed);
  }

  // What the browser's storage keeps of the table.
  toStored() {
    const steps = (list) => list.map(({ label, changes }) => ({ label, changes }));
    return {
      entries: this.entries.map(copyEntry),
      file: this.file ? { name: this.file.name, bytes: this.file.bytes, entries: this.file.entries } : null,
      undo: steps(this.undoSteps),
      redo: steps(this.redoSteps),
    };
  }

  static fromStored(stored) {
    const model = new VoiceTableModel(stored.file);
    model.entries = stored.entries.map(copyEntry);
    const steps = (list) => (list ?? []).map(({ label, changes }) => ({ label, group: null, at: 0, changes }));
    model.undoSteps = steps(stored.undo);
    model.redoSteps = steps(stored.redo);
    return model;
  }
}
