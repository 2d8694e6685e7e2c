// The messages: the status line, the plain sentences (messages.js) about
// the pick, the collection, its run and the chosen voice table file, and
// the converter's own lines word for word in a collapsed console view.
import { titleText } from './byte_text.js';
import { fileNotes, runNotes, tableNotes } from './messages.js';
import { setText } from './set_text.js';

export class MessagesView {
  #store;
  #parts;
  #notesShown = null;

  // parts: the elements {section, status, plain, consoleView, console,
  // consoleCount}.
  constructor({ store, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    // While the files are read, and after a failure, the sentences stay as
    // they were: the status line says what goes on.
    store.on('collection', (phase) => (phase === 'reading' || phase === 'failed' ? this.#showStatus() : this.render()));
    store.on(['messages', 'table', 'check', 'run'], () => this.render());
    store.on('progress', () => this.#showStatus());
  }

  render() {
    const store = this.#store;
    const { info, files, table } = store;
    const notes = [
      ...fileNotes(store.pickNotes),
      ...runNotes({
        files: { msc: files.msc, vce: files.vce, vct: files.vct?.file },
        baseName: store.baseName,
        info,
        songs: store.songs,
        firstRun: Boolean(info && !info.stopReason && table && table.conversionFile() === null),
        converted: Boolean(store.lastRun),
      }),
      ...tableNotes({ vctName: store.vctCheck?.name, check: store.vctCheck?.check }),
    ];
    if (store.restored) {
      notes.push({ tone: 'info', text: 'Your earlier changes to this collection\'s voice table are back, from this browser\'s '
        + 'storage. Undo takes them back step by step; Reset returns to the file.' });
    }
    const { plain, consoleView, console, consoleCount } = this.#parts;
    const key = JSON.stringify(notes);
    if (key !== this.#notesShown) {
      this.#notesShown = key;
      plain.replaceChildren(...notes.map(({ tone, text }) => {
        const item = document.createElement('li');
        item.className = tone;
        item.textContent = text;
        return item;
      }));
    }
    const consoleText = store.lastRun ? titleText(store.lastRun.console).replace(/\r?\n$/, '') : '';
    consoleView.hidden = consoleText === '';
    setText(console, consoleText);
    const lines = consoleText === '' ? 0 : consoleText.split('\n').length;
    setText(consoleCount, `${lines} line${lines === 1 ? '' : 's'}`);
    this.#showStatus();
  }

  #showStatus() {
    const { section, status } = this.#parts;
    section.hidden = false;
    const [text, bad] = this.#statusText();
    setText(status, text);
    status.className = bad ? 'bad' : '';
  }

  // The status line: [text, whether it says something is wrong].
  #statusText() {
    const { failure, reading, info, songs, lastRun } = this.#store;
    if (failure) return [`Nothing to show: ${failure}. Choose the files again to retry.`, true];
    if (reading) return ['Reading the files…', false];
    if (!info) return ['', false];
    if (info.stopReason) return ['Nothing was converted. See the messages below.', true];
    const count = `${songs.length} song${songs.length === 1 ? '' : 's'}`;
    if (!lastRun) return [`Converting ${count}…`, false];
    if (info.chainEnd) return [`Converted ${count} of ${info.declaredSongs}: the music file ends early. See the messages below.`, true];
    return [`Converted: ${count}.`, false];
  }
}
