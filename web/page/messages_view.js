// The messages: the status line, the plain sentences (messages.js) about
// the pick, the collection, its run and the chosen voice table file, and
// the converter's own lines word for word in a collapsed console view.
// The status line is one line in the page's header; the button beside it
// opens the rest, and says how many sentences there are (and whether one
// is about a problem). A place in a sentence (a warning of a song) is a
// button that shows it.
import { unreadOptions } from '../lib/voice_table_text.js';
import { controlsEscaped, titleText } from './byte_text.js';
import { fileNotes, firstDamagedSong, runNotes, tableNotes } from './messages.js';
import { setText } from './set_text.js';

export class MessagesView {
  #store;
  #parts;
  #notesShown = null;
  #onPlace;

  // parts: the elements {status, plain, consoleView, console, consoleCount,
  // toggle (the button that opens the messages)}; onPlace(index, warning):
  // a place in a sentence was chosen.
  constructor({ store, onPlace = () => {}, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    this.#onPlace = onPlace;
    // While the files are read, and after a failure, the sentences stay as
    // they were: the status line says what goes on.
    store.on('collection', (phase) => (phase === 'reading' || phase === 'failed' ? this.#showStatus() : this.render()));
    store.on(['messages', 'table', 'check', 'run', 'forgotten'], () => this.render());
    store.on('progress', () => this.#showStatus());
  }

  // The sentences shown: [{tone, text, parts}].
  notes() {
    const store = this.#store;
    const { info, files, table } = store;
    const check = store.vctCheck?.check;
    const unread = check ? check.lines.filter((line) => !line.skipped && unreadOptions(line.line).length > 0).length : 0;
    const notes = [
      ...fileNotes(store.pickNotes),
      ...runNotes({
        files: { msc: files.msc, vce: files.vce, vct: files.vct?.file },
        baseName: store.baseName,
        info,
        songs: store.songs,
        firstRun: Boolean(info && !info.stopReason && table && table.conversionFile() === null),
        converted: Boolean(store.lastRun),
        bankVoices: info && !info.stopReason ? store.names?.count ?? null : null,
      }),
      ...tableNotes({ vctName: store.vctCheck?.name, check, unread }),
    ];
    if (store.restored && store.info) {
      notes.push({ tone: 'info', text: 'Your earlier changes to this collection\'s voice table are back, from this browser\'s '
        + 'storage. Undo takes them back step by step; Reset returns to the file; "Forget this collection\'s edits", '
        + 'under the voice table, lets them go.' });
    }
    return notes;
  }

  render() {
    const store = this.#store;
    const notes = this.notes();
    const { plain, consoleView, console, consoleCount, toggle } = this.#parts;
    const key = JSON.stringify(notes.map(({ tone, text }) => [tone, text]));
    if (key !== this.#notesShown) {
      this.#notesShown = key;
      plain.replaceChildren(...notes.map((note) => this.#item(note)));
    }
    const problems = notes.filter((note) => note.tone === 'problem').length;
    setText(toggle, notes.length === 0 ? 'Files and messages'
      : `${notes.length} message${notes.length === 1 ? '' : 's'}${problems ? `, ${problems} about a problem` : ''}`);
    toggle.classList.toggle('problem', problems > 0);
    const consoleText = store.lastRun
      ? controlsEscaped(titleText(store.lastRun.console), { lines: true }).replace(/\r?\n$/, '') : '';
    consoleView.hidden = consoleText === '';
    setText(console, consoleText);
    const lines = consoleText === '' ? 0 : consoleText.split('\n').length;
    setText(consoleCount, `${lines} line${lines === 1 ? '' : 's'}`);
    this.#showStatus();
  }

  #item({ tone, text, parts }) {
    const item = document.createElement('li');
    item.className = tone;
    if (!parts) {
      item.textContent = text;
      return item;
    }
    for (const part of parts) {
      if (typeof part === 'string') {
        item.append(part);
        continue;
      }
      const go = document.createElement('button');
      go.type = 'button';
      go.className = 'place';
      go.textContent = part.label;
      go.addEventListener('click', () => this.#onPlace(part.index, part.warning));
      item.append(go);
    }
    return item;
  }

  #showStatus() {
    const { status } = this.#parts;
    const [text, bad] = this.#statusText();
    setText(status, text);
    status.title = text;
    status.className = bad ? 'bad' : '';
  }

  // The status line: [text, whether it says something is wrong].
  #statusText() {
    const { failure, reading, info, songs, lastRun } = this.#store;
    if (failure) return [`Nothing to show: ${failure}. Choose the files again to retry.`, true];
    if (reading) return ['Reading the files…', false];
    if (!info) return ['', false];
    if (info.stopReason) return ['Nothing was converted. See the messages.', true];
    const count = `${songs.length} song${songs.length === 1 ? '' : 's'}`;
    if (!lastRun) return [`Converting ${count}…`, false];
    if (info.chainEnd) return [`Converted ${count} of ${info.declaredSongs}: the music file ends early. See the messages.`, true];
    const damaged = firstDamagedSong(songs);
    if (damaged) return [`Converted: ${count}. The music file is damaged from song ${damaged.number} on. See the messages.`, true];
    return [`Converted: ${count}.`, false];
  }
}
