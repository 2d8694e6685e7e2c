// The downloads: every MML file and the voice table file as one zip (with
// the MIDI files on request), the voice table file alone, and the shown
// song's MML file. A button is disabled while its download is in progress;
// the status line says how it goes.
import { setText } from './set_text.js';

export class DownloadsView {
  // parts: the elements {zip, midi (the "MIDI files too" checkbox), vct,
  // song, status}.
  constructor({ store, zip, midi, vct, song, status }) {
    const buttons = { zip, vct, song };
    zip.addEventListener('click', () => store.download.zip(midi.checked));
    vct.addEventListener('click', () => store.download.table());
    song.addEventListener('click', () => store.download.song());
    store.on('download', () => {
      for (const [kind, button] of Object.entries(buttons)) button.disabled = store.download.active.has(kind);
      setText(status, store.download.status);
    });
  }
}
