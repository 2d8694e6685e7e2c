// The shown song's panel: its heading, file name, parts and voices, its
// player (piano roll, playback, MIDI and WAV files; mounted with the first
// song shown), its MML file with the music followed in it, and its
// warnings, each with what it means and a way to its part and bar.
//
// The views follow each other: while the song plays, the MML file marks
// what plays (mml_view.js); a click on a note or a bar of the roll moves
// the playhead and the MML file there; a click on the MML file moves the
// playhead to that note; a warning goes to its part and bar in both.
//
// The player follows the song: the same song changed (a voice edit) keeps
// its place, zoom, mute and solo and plays on; a song whose timeline did not
// change (an edit of a voice's text) leaves the player alone; another song
// starts from its beginning (and plays at once after "previous", "next" or
// the end of a song with "play all"); a new pick or a failure stops
// playback.
import { firstTickOf } from '../lib/mml_positions.js';
import { Meter, decodeTimeline } from '../lib/timeline.js';
import { shownText } from './byte_text.js';
import { explainWarning } from './messages.js';
import { MmlView } from './mml_view.js';
import { mountPlayer } from './player_panel.js';
import { setText } from './set_text.js';

export class SongPanel {
  #store;
  #parts;
  #save;
  #onHelp;
  #player = null;       // the player panel, once a song was shown
  #playerSong = null;   // {collection, index, rows} of the song in the player
  #timeline = null;     // the shown song's timeline, decoded
  #mml;

  // parts: the elements {heading, facts, warnings, warningsBox, preview,
  // player, download, downloads (where the song's file buttons go)}; save:
  // the page's download helper; onHelp(): show the keyboard shortcuts.
  constructor({ store, save, onHelp, ...parts }) {
    this.#store = store;
    this.#parts = parts;
    this.#save = save;
    this.#onHelp = onHelp;
    this.#mml = new MmlView(parts.preview, { onPick: (part, written) => this.#goToWritten(part, written) });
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
    store.on('jump', ({ warning }) => this.#goToWarning(warning));
  }

  // The player panel, null before the first song is shown.
  get player() {
    return this.#player;
  }

  // The MML view, for the checks.
  get mml() {
    return this.#mml;
  }

  // What the panel shows before the song's files arrive.
  #showHead() {
    const song = this.#store.songs[this.#store.selected];
    if (!song) return;
    const { heading, facts, download, preview } = this.#parts;
    setText(heading, `Song ${song.number}: ${song.title || '(no title)'}`);
    heading.title = heading.textContent;
    const said = [shownText(song.name)];
    said.push(song.parts < 0 ? 'damaged: its record gives no parts' : `${song.parts} part${song.parts === 1 ? '' : 's'}`);
    if (song.voices) said.push(song.voices.length ? `voices ${song.voices.map((n) => n + 1).join(', ')}` : 'no voice change');
    if (song.cut) said.push('cut short');
    if (song.warnings?.length) said.push(`${song.warnings.length} warning${song.warnings.length === 1 ? '' : 's'} (below the MML file)`);
    setText(facts, said.join(' · '));
    facts.title = facts.textContent;
    setText(download, 'Download MML (.mml)');
    download.title = `${song.saved.name}.mml`;
    preview.setAttribute('aria-label', `MML file ${shownText(song.name)}`);
    this.#showWarnings();
  }

  // The song's warnings: what each means, with the converter's line, and a
  // button to its part and bar once the song's timeline is there.
  #showWarnings() {
    const index = this.#store.selected;
    const song = this.#store.songs[index];
    const { warnings, warningsBox } = this.#parts;
    const list = song?.warnings ?? [];
    warningsBox.hidden = list.length === 0;
    const timeline = this.#shownIndex() === index ? this.#timeline : null;
    const meter = timeline ? new Meter(timeline) : null;
    warnings.replaceChildren(...list.map((warning, i) => {
      const item = document.createElement('li');
      item.className = 'problem';
      const line = document.createElement('code');
      line.textContent = shownText(warning.line);
      item.append(explainWarning(warning), ' ', line);
      const place = this.#warningPlace(timeline, i);
      if (place) {
        const go = document.createElement('button');
        go.type = 'button';
        go.className = 'go';
        go.textContent = place.tick === null || !meter
          ? `Go to part ${warning.part}`
          : `Go to part ${warning.part}, bar ${meter.position(place.tick).bar}`;
        go.addEventListener('click', () => this.#goToWarning(i));
        item.append(' ', go);
      }
      return item;
    }));
  }

  #shownIndex() {
    const { shown, collection } = this.#store;
    return shown?.collection === collection ? shown.index : -1;
  }

  // Where warning i of the shown song is: {part (index or -1), written,
  // at, tick}, or null when there are no positions.
  #warningPlace(timeline, i) {
    const where = timeline?.mml?.warnings[i];
    if (!where) return null;
    const part = timeline.parts.findIndex((p) => p.number === where.part);
    const positions = part >= 0 ? timeline.mml.parts[part] : null;
    let tick = null;
    if (positions && where.written >= 0) tick = firstTickOf(positions, where.written);
    if (tick === null && part >= 0) tick = timeline.parts[part].end;
    return { part, written: where.written, at: where.at, tick };
  }

  #showSong({ collection, index, song, timings }) {
    const timeline = decodeTimeline(song.timeline);
    this.#timeline = timeline;
    this.#showHead();
    const { preview } = this.#parts;
    this.#mml.show(song.mml, timeline.mml);
    preview.dataset.song = String(index);
    this.#showPlayer(collection, index, song, timeline);
    const { pickedAt, edit } = timings;
    if (pickedAt === null && !edit) return;
    // Painted: the frame after the one that lays out the new text has begun.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const now = performance.now();
      if (pickedAt !== null) performance.measure('tonvert:pick-to-first-song', { start: pickedAt, end: now });
      if (edit) performance.measure('tonvert:edit-to-preview', { start: edit.at, end: now });
    }));
  }

  #showPlayer(collection, index, { timeline: rows, midi }, timeline) {
    const song = this.#store.songs[index];
    const fileBase = song.saved.name;
    const shown = this.#playerSong;
    if (this.#player && shown?.collection === collection && shown.index === index) {
      if (!sameWords(shown.rows, rows, timeline.words)) this.#player.updateSong({ timeline, midiBytes: midi });
    } else if (this.#player) {
      this.#player.setSong({ timeline, midiBytes: midi, title: '', fileBase });
    } else {
      this.#player = mountPlayer(this.#parts.player, {
        timeline, midiBytes: midi, title: '', fileBase, stylesheet: false, save: this.#save,
        keyScope: document,
        downloadsIn: this.#parts.downloads,
        // The MIDI file of the song in the player as the table stands.
        midiFile: () => this.#store.midiFile(this.#playerSong.index),
        onPrevious: () => this.#step(-1),
        onNext: () => this.#step(1),
        onHelp: this.#onHelp,
        onPosition: (tick) => this.#mml.playAt(tick, { follow: this.#player?.follow ?? true }),
        onRollClick: (tick, part) => {
          this.#mml.followPart = part;
          this.#mml.playAt(tick, { follow: true });
        },
      });
    }
    this.#playerSong = { collection, index, rows };
  }

  // Shows the song `by` places on in the list (-1 the one before); false
  // when there is none.
  #step(by) {
    const { matching, selected } = this.#store;
    const at = matching.indexOf(selected);
    // A song the search does not find: its neighbours among those it does.
    const to = at >= 0 ? matching[at + by]
      : by > 0 ? matching.find((i) => i > selected) : matching.findLast((i) => i < selected);
    if (to === undefined) return false;
    this.#store.select(to);
    return true;
  }

  // A click on the MML file: the playhead to where that note first plays.
  #goToWritten(part, written) {
    const positions = this.#timeline?.mml?.parts[part];
    if (!positions || !this.#player) return;
    const tick = firstTickOf(positions, written);
    if (tick !== null) this.#player.goToTick(tick);
    this.#mml.showWritten(part, written);
  }

  // Warning i of the shown song: its part and bar in the roll and the MML
  // file.
  #goToWarning(i) {
    const place = this.#warningPlace(this.#timeline, i);
    if (!place || !this.#player) return;
    if (place.tick !== null) this.#player.goToTick(place.tick);
    if (place.part >= 0 && place.written >= 0) this.#mml.showWritten(place.part, place.written);
    else this.#mml.showOffset(place.at);
    this.#parts.preview.focus({ preventScroll: true });
  }
}

// Whether two timelines' rows hold the same timeline: their first `words`
// words (what follows, where the notes stand in the MML file, follows the
// text).
function sameWords(a, b, words) {
  if (a.length < words || b.length < words || a[1] !== b[1]) return false;
  for (let i = 0; i < words; ++i) if (a[i] !== b[i]) return false;
  return true;
}
