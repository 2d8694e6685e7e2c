// The downloads: the MML files and the voice table file as one zip (all
// songs, the songs the search finds or the ticked ones; with the MIDI files
// on request), the voice table file alone, and the shown song's MML file.
// A button is disabled while its download is in progress; the status line
// says how it goes.
import { setText } from './set_text.js';

const plural = (count, one, more) => `${count} ${count === 1 ? one : more}`;

export class DownloadsView {
  // parts: the elements {zip, midi (the "MIDI files too" checkbox),
  // faithful (the "Repeats sound as written" checkbox), vct, song, status,
  // choice (the fieldset of the songs in the zip), labels: {all, matching,
  // ticked}}.
  constructor({ store, zip, midi, faithful, vct, song, status, choice, labels }) {
    const buttons = { zip, vct, song };
    const radios = Array.from(choice.querySelectorAll('input[type=radio]'));
    zip.addEventListener('click', () => store.download.zip(midi.checked, store.zipSelection()));
    vct.addEventListener('click', () => store.download.table());
    song.addEventListener('click', () => store.download.song());
    for (const radio of radios) radio.addEventListener('change', () => store.setZipSongs(radio.value));
    faithful.addEventListener('change', () => store.setFaithful(faithful.checked));
    store.on(['collection', 'faithful'], () => {
      faithful.checked = store.faithful;
      faithful.disabled = !store.table;
    });
    store.on('download', () => {
      for (const [kind, button] of Object.entries(buttons)) button.disabled = store.download.active.has(kind);
      setText(status, store.download.status);
    });
    // How many songs each choice holds.
    const show = () => {
      const total = store.songs.length;
      const found = store.matching.length;
      setText(labels.all, `All ${plural(total, 'song', 'songs')}`);
      setText(labels.matching, found === total ? 'The songs the search finds (no search: all)'
        : `The ${plural(found, 'song', 'songs')} the search finds`);
      setText(labels.ticked, `The ${plural(store.ticked.size, 'ticked song', 'ticked songs')}`);
      for (const radio of radios) radio.checked = radio.value === store.zipSongs;
      const chosen = store.zipSelection();
      setText(zip, chosen === null ? 'Download the zip' : `Download the zip of ${plural(chosen.length, 'song', 'songs')}`);
    };
    store.on(['collection', 'search', 'ticked'], show);
  }
}
