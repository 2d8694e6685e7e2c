// The voice table pane: the editor's rows (voice_editor.js), undo, redo and
// reset, where the table comes from and where the edits are kept (and a
// way to forget them), and the check of a chosen voice table file, line by
// line as the converter reads it, with the offsets it does not read as
// they are written marked.
import { unreadOptions } from '../lib/voice_table_text.js';
import { previewText } from './byte_text.js';
import { setText } from './set_text.js';
import { VoiceEditor } from './voice_editor.js';

export class VoiceTableView {
  #store;
  #parts;

  // parts: the elements {rows, filter, showAll, empty, undo, redo, reset,
  // source, storage, forget, forgetStatus, checkView, checkSummary,
  // checkLines}; onShowSongs(n): the "used by" button of voice n.
  constructor({ store, onShowSongs, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    this.editor = new VoiceEditor({
      body: parts.rows, filter: parts.filter, showAll: parts.showAll, empty: parts.empty, onShowSongs,
    });
    parts.undo.addEventListener('click', () => store.table?.undo());
    parts.redo.addEventListener('click', () => store.table?.redo());
    parts.reset.addEventListener('click', () => store.table?.reset());
    parts.forget.addEventListener('click', async () => {
      if (!confirm('Forget your edits of this collection\'s voice table, and their undo steps? '
        + 'The table goes back to the chosen file (or to none), here and in this browser\'s storage.'
        + (store.faithful ? ' "Repeats sound as written" goes off too.' : ''))) return;
      await store.forgetEdits();
      setText(parts.forgetStatus, 'This browser keeps no edits of this collection now.');
    });
    store.on('forgotten', () => {
      this.editor.setModel(store.table);
      this.#showState();
    });
    store.on('collection', (phase) => {
      if (phase !== 'opened') return;
      this.editor.setNames(store.names.names, Boolean(store.files.vce), store.names.count <= 0);
      this.editor.setCounts(store.counts);
      this.editor.setModel(store.table);
      this.#showCheck();
      this.#showState();
    });
    store.on('songs', () => this.editor.setCounts(store.counts));
    store.on('table', ({ voices, typed }) => {
      if (!typed) this.editor.refresh(voices);
      this.#showState();
      setText(parts.forgetStatus, '');
    });
    store.on('check', () => this.#showCheck());
    store.on('faithful', () => this.#showState());
  }

  // The buttons, where the table comes from, and where it is kept.
  #showState() {
    const { table, storageFailure, baseName } = this.#store;
    if (!table) return;
    const { undo, redo, reset, source, storage, forget } = this.#parts;
    forget.hidden = !this.#store.editsKept;
    for (const [button, word, can, label] of [[undo, 'Undo', table.canUndo(), table.undoLabel()],
      [redo, 'Redo', table.canRedo(), table.redoLabel()]]) {
      button.disabled = !can;
      setText(button, can ? `${word} (${label})` : word);
    }
    const edited = table.isEdited();
    setText(reset, table.file ? `Reset to ${table.file.name}` : 'Reset to an empty table');
    reset.disabled = !edited;
    setText(source, table.file
      ? `Filled from ${table.file.name}${edited ? ', with your changes' : ''}.`
      : edited || table.conversionFile() !== null
        ? 'Your table: the songs are converted with it.'
        : `No voice table file: the converter writes ${baseName}.vct, with a line per voice the songs use.`);
    setText(storage, storageFailure
      ? `This browser does not let the page keep your changes (${storageFailure}): they last while the page is open.`
      : 'Your changes are kept in this browser\'s own storage (IndexedDB), for this music file: they come back when '
        + 'you choose it again, also after a reload. Nothing leaves your computer.');
  }

  #showCheck() {
    const { checkView, checkSummary, checkLines } = this.#parts;
    const checked = this.#store.vctCheck;
    checkView.hidden = !checked;
    if (!checked) return;
    const { name, check } = checked;
    const skipped = check.lines.filter((line) => line.skipped).length;
    const hinted = check.lines.filter((line) => line.remarks > 0).length;
    const unread = check.lines.map((line) => (line.skipped ? [] : unreadOptions(line.line)));
    const marked = unread.filter((options) => options.length > 0).length;
    checkSummary.textContent = `How the converter reads ${name}: ${check.lines.length} line${check.lines.length === 1 ? '' : 's'}, `
      + `${skipped} skipped${hinted ? `, ${hinted} with hints` : ''}${marked ? `, ${marked} with offsets not read as written` : ''}`;
    checkView.open = skipped > 0 || hinted > 0 || marked > 0;
    checkLines.replaceChildren(...check.lines.map((line, i) => {
      const item = document.createElement('li');
      if (line.skipped) item.className = 'skipped';
      else if (unread[i].length > 0) item.className = 'invalid';
      const source = document.createElement('code');
      source.className = 'source';
      source.textContent = previewText(line.line).replace(/\r$/, '') || ' ';
      const listing = document.createElement('pre');
      listing.textContent = previewText(line.listing).replace(/\n$/, '');
      item.append(source, listing);
      for (const option of unread[i]) {
        const note = document.createElement('span');
        note.className = 'unread';
        const used = option.used > 0 ? `+${option.used}` : String(option.used).replace('-', '\u2212');
        note.textContent = `Invalid: ${option.text} is not a whole number the converter reads as written `
          + `(out of range, or not a number); it uses ${option.kind} ${used}.`;
        item.append(note);
      }
      return item;
    }));
  }
}
