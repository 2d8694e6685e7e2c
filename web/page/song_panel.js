// The shown song's panel: its heading, file name, parts and voices, its
// warnings each with what it means, its player (piano roll, playback, MIDI
// and WAV files; mounted with the first song shown) and its MML file.
//
// The player follows the song: the same song changed (a voice edit) keeps
// its place, zoom, mute and solo and plays on; a song whose timeline did not
// change (an edit of a voice's text) leaves the player alone; another song
// starts from its beginning; a new pick or a failure stops playback.
import { previewText, titleText } from './byte_text.js';
import { explainWarning } from './messages.js';
import { mountPlayer } from './player_panel.js';
import { setText } from './set_text.js';

export class SongPanel {
  #store;
  #parts;
  #save;
  #player = null;       // the player panel, once a song was shown
  #playerSong = null;   // {collection, index, timeline} of the song in the player

  // parts: the elements {heading, facts, warnings, preview, player,
  // download}; save: the page's download helper.
  constructor({ store, save, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    this.#save = save;
    store.on('selected', () => this.#showHead());
    store.on('songs', ({ indices }) => {
      if (indices.includes(store.selected)) this.#showHead();
    });
    store.on('collection', (phase) => {
      if (phase === 'opened') {
        if (!store.info.stopReason) this.#showHead();
      } else {
        this.#player?.player.stop();
      }
    });
    store.on('song', (shown) => this.#showSong(shown));
  }

  // The player panel, null before the first song is shown.
  get player() {
    return this.#player;
  }

  // What the panel shows before the song's files arrive.
  #showHead() {
    const song = this.#store.songs[this.#store.selected];
    if (!song) return;
    const { heading, facts, warnings, preview, download } = this.#parts;
    heading.textContent = `Song ${song.number}: ${song.title || '(no title)'}`;
    const said = [titleText(song.name), `${song.parts} part${song.parts === 1 ? '' : 's'}`];
    if (song.voices) said.push(song.voices.length ? `voices ${song.voices.map((n) => n + 1).join(', ')}` : 'no voice change');
    if (song.cut) said.push('cut short');
    facts.textContent = said.join(' · ');
    setText(download, `Download ${song.saved.name}.mml`);
    preview.setAttribute('aria-label', `MML file ${titleText(song.name)}`);
    warnings.replaceChildren(...(song.warnings ?? []).map((warning) => {
      const item = document.createElement('li');
      item.className = 'problem';
      const line = document.createElement('code');
      line.textContent = titleText(warning.line);
      item.append(explainWarning(warning), ' ', line);
      return item;
    }));
  }

  #showSong({ collection, index, song, timings }) {
    this.#showHead();
    const { preview } = this.#parts;
    preview.textContent = previewText(song.mml);
    preview.dataset.song = String(index);
    this.#showPlayer(collection, index, song);
    const { pickedAt, edit } = timings;
    if (pickedAt === null && !edit) return;
    // Painted: the frame after the one that lays out the new text has begun.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const now = performance.now();
      if (pickedAt !== null) performance.measure('tonvert:pick-to-first-song', { start: pickedAt, end: now });
      if (edit) performance.measure('tonvert:edit-to-preview', { start: edit.at, end: now });
    }));
  }

  #showPlayer(collection, index, { timeline, midi }) {
    const song = this.#store.songs[index];
    const fileBase = song.saved.name;
    const shown = this.#playerSong;
    if (this.#player && shown?.collection === collection && shown.index === index) {
      if (!sameWords(shown.timeline, timeline)) this.#player.updateSong({ timeline, midiBytes: midi });
    } else if (this.#player) {
      this.#player.setSong({ timeline, midiBytes: midi, title: '', fileBase });
    } else {
      this.#player = mountPlayer(this.#parts.player, {
        timeline, midiBytes: midi, title: '', fileBase, stylesheet: false, save: this.#save,
        // The MIDI file of the song in the player as the table stands.
        midiFile: () => this.#store.midiFile(this.#playerSong.index),
      });
    }
    this.#playerSong = { collection, index, timeline };
  }
}

function sameWords(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}
