// The player panel: a song's piano roll, its playback controls (tempo,
// volume, transposition, loops of the song or from A to B, the previous and
// next song and playing them all), its parts with mute and solo, and its
// MIDI and WAV downloads, built into an element the page gives it. It takes
// plain data (the song's timeline, as decoded or as the converter's rows,
// and its MIDI file's bytes), so the page can make them wherever it
// converts, and it can be handed the same song changed (a voice edit)
// without losing its place.
//
//   const panel = mountPlayer(element, {timeline, midiBytes, title, fileBase});
//   panel.updateSong({timeline, midiBytes});   // the same song, edited
//   panel.setSong({timeline, midiBytes, title, fileBase});  // another song
//   panel.destroy();
//
// Keyboard: every control is a native button or input; the keys of
// player_keys.js act anywhere in the panel (or in `keyScope`).
import { decodeTimeline, isPlayable } from '../lib/timeline.js';
import { shownText } from './byte_text.js';
import { saveFile } from './downloads.js';
import { PianoRoll, partColour } from './piano_roll.js';
import { Player, rateRange, transposeRange } from './player.js';
import { playerAction } from './player_keys.js';
import { renderWav } from './wav.js';

const seekStep = 5;        // seconds, for the arrow keys
const tempoStep = 0.1;
const volumeStep = 0.1;
const noNotes = 'No sound: the song has no notes.';

// "1:05.3", "1:02:03.0".
export function clockText(seconds) {
  const tenths = Math.max(0, Math.floor(seconds * 10 + 1e-6));
  const s = Math.floor(tenths / 10);
  const text = `${String(s % 60).padStart(2, '0')}.${tenths % 10}`;
  const minutes = Math.floor(s / 60);
  if (minutes < 60) return `${minutes}:${text}`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${text}`;
}

function spokenTime(seconds) {
  const s = Math.round(seconds);
  const minutes = Math.floor(s / 60);
  return minutes ? `${minutes} min ${s % 60} s` : `${s} s`;
}

function element(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(properties)) {
    if (name.startsWith('aria-') || name === 'role' || name === 'for') node.setAttribute(name, value);
    else node[name] = value;
  }
  node.append(...children);
  return node;
}

function toggle(text, pressed, label) {
  const button = element('button', { type: 'button', className: 'tv-toggle' }, text);
  button.setAttribute('aria-pressed', String(pressed));
  if (label) button.setAttribute('aria-label', label);
  return button;
}

function asTimeline(timeline) {
  return ArrayBuffer.isView(timeline) ? decodeTimeline(timeline) : timeline;
}

function hasSound(timeline) {
  return timeline.parts.some((part) => part.notes.some(isPlayable));
}

// The panel's stylesheet (player.css beside this module), linked once.
function linkStylesheet() {
  const href = new URL('./player.css', import.meta.url).href;
  if (document.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
  document.head.append(element('link', { rel: 'stylesheet', href }));
}

let panels = 0;  // for the ids of the panel's labels

export class PlayerPanel {
  #root;
  #player;
  #roll;
  #song = null;   // {timeline, midiBytes, title, fileBase}
  #ui = {};
  #frame = 0;
  #keyScope;
  #onKey;
  #save;
  #midiFile;
  #rendering = false;
  #hooks;
  #loopA = null;   // tick of A, set before B
  #playAll = false;
  #autoplay = false;  // the next song shown plays at once

  // Options: save, keyScope, makeContext, stylesheet, midiFile (see
  // mountPlayer); downloadsIn: the element that takes the MIDI and WAV
  // buttons (by default the panel); onPrevious(), onNext(): show the
  // previous or next song, true when there is one (without them the
  // buttons are hidden); onHelp(): the "?" key and button; onPosition(tick):
  // the playhead moved (every frame while playing); onRollClick(tick, part):
  // a click on the roll, after the playhead went there.
  constructor(container, {
    save = saveFile, keyScope = null, makeContext, stylesheet = true, midiFile = null, downloadsIn = null,
    onPrevious = null, onNext = null, onHelp = null, onPosition = () => {}, onRollClick = () => {},
  } = {}) {
    if (stylesheet) linkStylesheet();
    this.#save = save;
    this.#midiFile = midiFile;
    this.#hooks = { onPrevious, onNext, onHelp, onPosition, onRollClick };
    const id = `tv-${++panels}`;
    this.#player = new Player(makeContext ? { makeContext } : {});
    const ui = this.#ui;
    ui.title = element('p', { className: 'tv-title' });
    ui.play = element('button', { type: 'button', className: 'tv-play' }, 'Play');
    ui.stop = element('button', { type: 'button', className: 'tv-stop' }, 'Stop');
    ui.previous = element('button', { type: 'button', className: 'tv-previous', hidden: !onPrevious }, '‹ Previous');
    ui.next = element('button', { type: 'button', className: 'tv-next', hidden: !onNext }, 'Next ›');
    ui.elapsed = element('span', { className: 'tv-elapsed' }, '0:00.0');
    ui.total = element('span', { className: 'tv-total' }, '0:00.0');
    // A second a step for the arrow keys.
    ui.position = element('input', { type: 'range', min: '0', max: '0', step: '1', value: '0', className: 'tv-position' });
    ui.position.setAttribute('aria-label', 'Position');
    const time = element('span', { className: 'tv-time' }, ui.elapsed, ' / ', ui.total);
    ui.playAll = toggle('Play all', false);
    ui.playAll.classList.add('tv-play-all');
    ui.playAll.hidden = !onNext;
    const transport = element('div', { className: 'tv-controls tv-transport', role: 'group', 'aria-label': 'Playback' },
      ui.play, ui.stop, ui.previous, ui.next, ui.playAll, time, ui.position);

    ui.tempo = element('input', {
      type: 'range', min: String(rateRange.min * 100), max: String(rateRange.max * 100), step: '5', value: '100',
      id: `${id}-tempo`, className: 'tv-tempo',
    });
    ui.tempoText = element('output', { className: 'tv-value', for: ui.tempo.id }, '100 %');
    ui.volume = element('input', { type: 'range', min: '0', max: '100', step: '5', value: '100', id: `${id}-volume`, className: 'tv-volume' });
    ui.volumeText = element('output', { className: 'tv-value', for: ui.volume.id }, '100 %');
    ui.transpose = element('input', {
      type: 'number', min: String(transposeRange.min), max: String(transposeRange.max), step: '1', value: '0',
      id: `${id}-transpose`, className: 'tv-transpose',
    });
    const labelled = (input, text, ...after) => element('span', { className: 'tv-field' },
      element('label', { for: input.id }, text), input, ...after);
    const sound = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Sound' },
      labelled(ui.tempo, 'Tempo', ui.tempoText), labelled(ui.volume, 'Volume', ui.volumeText),
      labelled(ui.transpose, 'Transpose', element('span', { className: 'tv-unit', 'aria-hidden': 'true' }, 'st')));
    ui.transpose.title = 'Semitones up (or down, below 0) that every note sounds';

    ui.loop = toggle('Loop song', false);
    ui.loop.classList.add('tv-loop');
    ui.setA = toggle('A', false);
    ui.setA.classList.add('tv-a');
    ui.setA.title = 'Loop from the playhead (A)';
    ui.setB = toggle('B', false);
    ui.setB.classList.add('tv-b');
    ui.setB.title = 'Loop to the playhead (B)';
    ui.clearLoop = element('button', { type: 'button', className: 'tv-clear-loop', disabled: true }, 'Clear A–B');
    const loops = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Loops' },
      ui.loop, ui.setA, ui.setB, ui.clearLoop);

    ui.zoomOut = element('button', { type: 'button' }, 'Zoom out');
    ui.zoomIn = element('button', { type: 'button' }, 'Zoom in');
    ui.fit = element('button', { type: 'button' }, 'Whole song');
    ui.follow = toggle('Follow playhead', true);
    ui.lanes = toggle('Lanes', false);
    ui.lanes.classList.add('tv-lanes');
    ui.lanes.title = 'One lane per part, each with its own pitch range';
    ui.help = element('button', { type: 'button', className: 'tv-help', hidden: !onHelp, title: 'The keyboard shortcuts (?)' }, 'Keys');
    const view = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Piano roll view' },
      ui.zoomOut, ui.zoomIn, ui.fit, ui.follow, ui.lanes, ui.help);

    ui.parts = element('ul', { className: 'tv-parts', 'aria-label': 'Parts' });
    const rollBox = element('div', { className: 'tv-roll-box' });

    ui.midi = element('button', { type: 'button' }, 'Download MIDI (.mid)');
    ui.wav = element('button', { type: 'button' }, 'Download WAV (.wav)');
    ui.progress = element('progress', { max: 1, value: 0, hidden: true });
    ui.progress.setAttribute('aria-label', 'WAV file rendered');
    ui.status = element('span', { className: 'tv-status', role: 'status' });
    const downloads = element('div', { className: 'tv-controls tv-downloads', role: 'group', 'aria-label': 'Song downloads' },
      ui.midi, ui.wav, ui.progress, ui.status);

    const bars = element('div', { className: 'tv-bars' }, transport, sound, loops, view);
    ui.parts.tabIndex = -1;
    this.#root = element('div', { className: 'tv-player' }, ui.title, bars, ui.parts, rollBox);
    if (!downloadsIn) this.#root.append(downloads);
    container.append(this.#root);
    downloadsIn?.append(downloads);
    this.#roll = new PianoRoll(rollBox, {
      onSeek: (tick, part) => {
        this.#seekTick(tick);
        this.#hooks.onRollClick(tick, part);
      },
      label: 'Piano roll',
    });

    ui.play.addEventListener('click', () => this.togglePlay());
    ui.stop.addEventListener('click', () => this.stop());
    ui.previous.addEventListener('click', () => this.previous());
    ui.next.addEventListener('click', () => this.next());
    ui.loop.addEventListener('click', () => this.toggleLoop());
    ui.setA.addEventListener('click', () => this.setA());
    ui.setB.addEventListener('click', () => this.setB());
    ui.clearLoop.addEventListener('click', () => this.clearLoop());
    ui.playAll.addEventListener('click', () => this.togglePlayAll());
    ui.position.addEventListener('input', () => this.#player.seek(Number(ui.position.value)));
    ui.tempo.addEventListener('input', () => this.setTempo(Number(ui.tempo.value) / 100));
    ui.volume.addEventListener('input', () => this.#player.setVolume(Number(ui.volume.value) / 100));
    ui.transpose.addEventListener('input', () => {
      const value = Number(ui.transpose.value);
      if (ui.transpose.value.trim() !== '' && Number.isInteger(value)) this.#player.setTranspose(value);
    });
    ui.transpose.addEventListener('change', () => {
      ui.transpose.value = String(this.#player.transpose);
    });
    ui.zoomIn.addEventListener('click', () => this.#roll.zoom(2, this.#player.tick));
    ui.zoomOut.addEventListener('click', () => this.#roll.zoom(0.5, this.#player.tick));
    ui.fit.addEventListener('click', () => this.#roll.fit());
    ui.follow.addEventListener('click', () => this.toggleFollow());
    ui.lanes.addEventListener('click', () => {
      this.#roll.setLanes(!this.#roll.lanes);
      ui.lanes.setAttribute('aria-pressed', String(this.#roll.lanes));
    });
    ui.help.addEventListener('click', () => this.help());
    ui.midi.addEventListener('click', () => this.#downloadMidi());
    ui.wav.addEventListener('click', () => this.#downloadWav());
    this.#player.addEventListener('change', () => this.#showState());
    this.#player.addEventListener('ended', () => {
      if (this.#playAll) this.#goTo(() => this.#hooks.onNext?.(), true);
    });

    this.#keyScope = keyScope ?? this.#root;
    this.#onKey = (event) => {
      const action = playerAction(event);
      if (!action || !this[action]) return;
      event.preventDefault();
      this[action]();
    };
    this.#keyScope.addEventListener('keydown', this.#onKey);
  }

  get element() { return this.#root; }
  get player() { return this.#player; }
  get roll() { return this.#roll; }
  get timeline() { return this.#song?.timeline ?? null; }
  // Whether the roll and the MML file follow the playhead.
  get follow() { return this.#roll.autoScroll; }
  get playAll() { return this.#playAll; }

  // Another song: playback stops, and the roll shows its start; after
  // "previous", "next" or the end of a song in "play all", it plays on.
  setSong({ timeline, midiBytes = null, title = null, fileBase = null }) {
    const decoded = asTimeline(timeline);
    const name = title ?? shownText(decoded.title);
    this.#song = { timeline: decoded, midiBytes, title: name, fileBase: fileBase ?? (name || 'song') };
    this.#player.setTimeline(decoded);
    this.#roll.setTimeline(decoded);
    this.#loopA = null;
    this.#roll.setLoop();
    this.#ui.title.textContent = name;
    this.#ui.title.hidden = !name;
    this.#ui.midi.disabled = !midiBytes;
    this.#ui.status.textContent = '';
    this.#buildParts();
    this.#showState();
    if (this.#autoplay) {
      this.#autoplay = false;
      this.togglePlay();
    }
  }

  // The same song, changed (a voice edit): the roll redraws at once and
  // playback goes on from the same tick, with the parts' mute and solo kept.
  updateSong({ timeline, midiBytes = this.#song?.midiBytes ?? null }) {
    if (!this.#song) {
      this.setSong({ timeline, midiBytes });
      return;
    }
    const decoded = asTimeline(timeline);
    const sameParts = decoded.parts.length === this.#song.timeline.parts.length;
    this.#song = { ...this.#song, timeline: decoded, midiBytes };
    this.#ui.midi.disabled = !midiBytes;
    this.#player.setTimeline(decoded, { keepPosition: sameParts });
    this.#roll.setTimeline(decoded, { keepView: true });
    if (!sameParts) this.#buildParts();
    this.#showParts();
    this.#showState();
  }

  // --- what the controls and the keys do

  togglePlay() {
    if (!this.#song) return;
    if (this.#player.state === 'playing') {
      this.#player.pause();
    } else if (!hasSound(this.#song.timeline)) {
      this.#ui.status.textContent = noNotes;
    } else {
      this.#player.play();
    }
  }

  stop() {
    this.#player.stop();
    const range = this.#player.loopRange;
    if (range) this.#player.seekTick(range.fromTick);
  }

  back() {
    this.#player.seek(this.#player.position - seekStep);
  }

  forward() {
    this.#player.seek(this.#player.position + seekStep);
  }

  previous() {
    this.#goTo(() => this.#hooks.onPrevious?.(), false);
  }

  next() {
    this.#goTo(() => this.#hooks.onNext?.(), false);
  }

  togglePlayAll() {
    if (!this.#hooks.onNext) return;
    this.#playAll = !this.#playAll;
    this.#showState();
  }

  toggleLoop() {
    this.#player.loop = !this.#player.loop;
  }

  // A at the playhead: the loop starts there once B is set too.
  setA() {
    const tick = this.#player.tick;
    const range = this.#player.loopRange;
    this.#loopA = tick;
    if (range && range.toTick > tick) this.#player.setLoopRange({ fromTick: tick, toTick: range.toTick });
    else if (range) this.#player.setLoopRange(null);
    this.#showLoop();
  }

  // B at the playhead: playing loops from A (or the song's start) to here.
  setB() {
    const tick = this.#player.tick;
    const from = this.#loopA ?? 0;
    if (tick <= from) {
      this.#ui.status.textContent = 'B must come after A: move the playhead past A first.';
      return;
    }
    this.#loopA = from;
    this.#player.setLoopRange({ fromTick: from, toTick: tick });
    this.#showLoop();
  }

  clearLoop() {
    this.#loopA = null;
    this.#player.setLoopRange(null);
    this.#showLoop();
  }

  // The tempo as a rate of the written one, 0.5 to 2.
  setTempo(rate) {
    this.#player.setRate(Math.round(rate * 20) / 20);
  }

  slower() {
    this.setTempo(this.#player.rate - tempoStep);
  }

  faster() {
    this.setTempo(this.#player.rate + tempoStep);
  }

  tempoAsWritten() {
    this.setTempo(1);
  }

  transposeDown() {
    this.#player.setTranspose(this.#player.transpose - 1);
  }

  transposeUp() {
    this.#player.setTranspose(this.#player.transpose + 1);
  }

  softer() {
    this.#player.setVolume(Math.round((this.#player.volume - volumeStep) * 20) / 20);
  }

  louder() {
    this.#player.setVolume(Math.round((this.#player.volume + volumeStep) * 20) / 20);
  }

  toggleFollow() {
    this.#roll.autoScroll = !this.#roll.autoScroll;
    this.#ui.follow.setAttribute('aria-pressed', String(this.#roll.autoScroll));
    if (this.#roll.autoScroll) this.#showPosition();
  }

  help() {
    this.#hooks.onHelp?.();
  }

  // Goes to the playhead's tick `tick` without playing (as a click there).
  goToTick(tick) {
    this.#seekTick(tick);
    this.#roll.reveal(tick);
  }

  // The song as a WAV file (bytes), rendered by the player's synth.
  renderWav(onProgress) {
    return renderWav(this.#song.timeline, { onProgress });
  }

  destroy() {
    cancelAnimationFrame(this.#frame);
    this.#keyScope.removeEventListener('keydown', this.#onKey);
    this.#player.close();
    this.#roll.destroy();
    this.#root.remove();
  }

  // Shows another song by `go` (true when there is one): playing goes on
  // with it when it was playing (or `fromEnd`, the song having ended).
  #goTo(go, fromEnd) {
    this.#autoplay = fromEnd || this.#player.state === 'playing';
    if (!go()) this.#autoplay = false;
  }

  #seekTick(tick) {
    this.#player.seekTick(tick);
    this.#showPosition();
  }

  #buildParts() {
    const ui = this.#ui;
    ui.parts.replaceChildren();
    ui.partButtons = this.#song.timeline.parts.map((part, p) => {
      const name = `${part.letter} ${part.type} ${part.number}`;
      const swatch = element('span', { className: 'tv-swatch', 'aria-hidden': 'true' });
      swatch.style.background = partColour(p);
      const mute = toggle('Mute', false, `Mute part ${name}`);
      const solo = toggle('Solo', false, `Solo part ${name}`);
      mute.addEventListener('click', () => this.#player.setMuted(p, !this.#player.isMuted(p)));
      solo.addEventListener('click', () => this.#player.setSoloed(p, !this.#player.isSoloed(p)));
      const notes = element('span', { className: 'tv-notes' }, `${part.notes.length} notes`);
      ui.parts.append(element('li', { className: 'tv-part' }, swatch,
        element('span', { className: 'tv-part-name' }, name), notes, mute, solo));
      return { mute, solo, notes };
    });
  }

  #showParts() {
    const parts = this.#song.timeline.parts;
    // A change while the parts' rows are being built for another song.
    if (this.#ui.partButtons?.length !== parts.length) return;
    parts.forEach((part, p) => {
      const buttons = this.#ui.partButtons[p];
      buttons.mute.setAttribute('aria-pressed', String(this.#player.isMuted(p)));
      buttons.solo.setAttribute('aria-pressed', String(this.#player.isSoloed(p)));
      buttons.notes.textContent = `${part.notes.length} notes`;
    });
    this.#roll.setDimmed(parts.map((_, p) => !this.#player.isAudible(p)));
  }

  #showLoop() {
    const ui = this.#ui;
    const range = this.#player.loopRange;
    const a = range?.fromTick ?? this.#loopA;
    const b = range?.toTick ?? null;
    const at = (tick) => clockText(this.#player.tempoMap.seconds(tick));
    ui.setA.textContent = a === null ? 'A' : `A ${at(a)}`;
    ui.setB.textContent = b === null ? 'B' : `B ${at(b)}`;
    ui.setA.setAttribute('aria-label', `${ui.setA.textContent}: loop from the playhead`);
    ui.setB.setAttribute('aria-label', `${ui.setB.textContent}: loop to the playhead`);
    ui.setA.setAttribute('aria-pressed', String(a !== null));
    ui.setB.setAttribute('aria-pressed', String(b !== null));
    ui.clearLoop.disabled = a === null && b === null;
    this.#roll.setLoop({ a, b });
  }

  #showState() {
    if (!this.#song) return;
    const ui = this.#ui;
    const player = this.#player;
    const playing = player.state === 'playing';
    ui.play.textContent = playing ? 'Pause' : 'Play';
    ui.loop.setAttribute('aria-pressed', String(player.loop));
    ui.playAll.setAttribute('aria-pressed', String(this.#playAll));
    ui.total.textContent = clockText(player.duration);
    ui.position.max = String(player.duration);
    const tempo = Math.round(player.rate * 100);
    ui.tempo.value = String(tempo);
    ui.tempoText.textContent = `${tempo} %`;
    ui.tempo.setAttribute('aria-valuetext', `${tempo} %`);
    const volume = Math.round(player.volume * 100);
    ui.volume.value = String(volume);
    ui.volumeText.textContent = `${volume} %`;
    ui.volume.setAttribute('aria-valuetext', `${volume} %`);
    if (document.activeElement !== ui.transpose) ui.transpose.value = String(player.transpose);
    this.#showParts();
    this.#showLoop();
    this.#showPosition();
    cancelAnimationFrame(this.#frame);
    this.#frame = 0;
    if (playing) {
      const follow = () => {
        this.#showPosition();
        this.#frame = requestAnimationFrame(follow);
      };
      this.#frame = requestAnimationFrame(follow);
    }
  }

  #showPosition() {
    const ui = this.#ui;
    const seconds = this.#player.position;
    ui.elapsed.textContent = clockText(seconds);
    if (document.activeElement !== ui.position || this.#player.state !== 'playing') {
      ui.position.value = String(seconds);
    }
    ui.position.setAttribute('aria-valuetext', `${spokenTime(seconds)} of ${spokenTime(this.#player.duration)}`);
    const stopped = this.#player.state === 'stopped' && seconds === 0;
    const tick = this.#player.tick;
    this.#roll.setPlayhead(stopped ? null : tick);
    this.#hooks.onPosition(stopped ? null : tick);
  }

  async #downloadMidi() {
    if (!this.#song?.midiBytes) return;
    const { fileBase, midiBytes } = this.#song;
    const ui = this.#ui;
    try {
      const bytes = this.#midiFile ? await this.#midiFile() : midiBytes;
      this.#save(`${fileBase}.mid`, bytes, 'audio/midi');
      ui.status.textContent = `MIDI file ready: ${fileBase}.mid`;
    } catch (error) {
      ui.status.textContent = `The MIDI file could not be made: ${error.message}`;
    }
  }

  async #downloadWav() {
    if (this.#rendering || !this.#song) return;
    const ui = this.#ui;
    if (!hasSound(this.#song.timeline)) {
      ui.status.textContent = `${noNotes} No WAV file is made.`;
      return;
    }
    this.#rendering = true;
    const { fileBase } = this.#song;
    ui.wav.disabled = true;
    ui.progress.hidden = false;
    ui.progress.value = 0;
    ui.status.textContent = 'Rendering the WAV file…';
    try {
      const bytes = await this.renderWav((fraction) => {
        ui.progress.value = fraction;
      });
      this.#save(`${fileBase}.wav`, bytes, 'audio/wav');
      ui.status.textContent = `WAV file ready: ${fileBase}.wav`;
    } catch (error) {
      ui.status.textContent = `The WAV file could not be made: ${error.message}`;
    } finally {
      this.#rendering = false;
      ui.wav.disabled = false;
      ui.progress.hidden = true;
    }
  }
}

// Builds the panel into `container` and shows the song: timeline (decoded,
// or the converter's Int32Array rows), midiBytes (the song's MIDI file, or
// null: no MIDI download), title (default: the timeline's title decoded
// from code page 932), fileBase (the downloads' name less extension,
// default the title; an empty title is not shown). Options:
// save(fileName, bytes, type) to save a file (default a download link),
// midiFile() to get the MIDI file's bytes when it is downloaded (a page
// that converts elsewhere asks for them as the voice table stands; by
// default midiBytes), keyScope (where the keys act; default the panel),
// makeContext (the AudioContext to play on; made at the first play by
// default), and those of PlayerPanel's constructor.
export function mountPlayer(container, { timeline, midiBytes = null, title = null, fileBase = null, ...options }) {
  const panel = new PlayerPanel(container, options);
  panel.setSong({ timeline, midiBytes, title, fileBase });
  return panel;
}
