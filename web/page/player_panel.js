// The player panel: a song's piano roll, its playback controls, its parts
// with mute and solo, and its MIDI and WAV downloads, built into an element
// the page gives it. It takes plain data (the song's timeline, as decoded
// or as the converter's rows, and its MIDI file's bytes), so the page can
// make them wherever it converts, and it can be handed the same song changed
// (a voice edit) without losing its place.
//
//   const panel = mountPlayer(element, {timeline, midiBytes, title, fileBase});
//   panel.updateSong({timeline, midiBytes});   // the same song, edited
//   panel.setSong({timeline, midiBytes, title, fileBase});  // another song
//   panel.destroy();
//
// Keyboard: every control is a native button or input; space plays and
// pauses anywhere in the panel (or in `keyScope`) except in text fields and
// on buttons, which space presses.
import { decodeTimeline } from '../lib/timeline.js';
import { titleText } from './byte_text.js';
import { saveFile } from './downloads.js';
import { PianoRoll, partColour } from './piano_roll.js';
import { Player } from './player.js';
import { renderWav } from './wav.js';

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
    if (name.startsWith('aria-') || name === 'role') node.setAttribute(name, value);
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

// The panel's stylesheet (player.css beside this module), linked once.
function linkStylesheet() {
  const href = new URL('./player.css', import.meta.url).href;
  if (document.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
  document.head.append(element('link', { rel: 'stylesheet', href }));
}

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

  constructor(container, { save = saveFile, keyScope = null, makeContext, stylesheet = true, midiFile = null } = {}) {
    if (stylesheet) linkStylesheet();
    this.#save = save;
    this.#midiFile = midiFile;
    this.#player = new Player(makeContext ? { makeContext } : {});
    const ui = this.#ui;
    ui.title = element('p', { className: 'tv-title' });
    ui.play = element('button', { type: 'button', className: 'tv-play' }, 'Play');
    ui.stop = element('button', { type: 'button', className: 'tv-stop' }, 'Stop');
    ui.loop = toggle('Loop', false);
    ui.loop.classList.add('tv-loop');
    ui.elapsed = element('span', { className: 'tv-elapsed' }, '0:00.0');
    ui.total = element('span', { className: 'tv-total' }, '0:00.0');
    // A second a step for the arrow keys.
    ui.position = element('input', { type: 'range', min: '0', max: '0', step: '1', value: '0', className: 'tv-position' });
    ui.position.setAttribute('aria-label', 'Position');
    const time = element('span', { className: 'tv-time' }, ui.elapsed, ' / ', ui.total);
    const playback = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Playback' },
      ui.play, ui.stop, ui.loop, time, ui.position);

    ui.zoomOut = element('button', { type: 'button' }, 'Zoom out');
    ui.zoomIn = element('button', { type: 'button' }, 'Zoom in');
    ui.fit = element('button', { type: 'button' }, 'Whole song');
    ui.follow = toggle('Follow playhead', true);
    const view = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Piano roll view' },
      ui.zoomOut, ui.zoomIn, ui.fit, ui.follow);

    ui.parts = element('ul', { className: 'tv-parts', 'aria-label': 'Parts' });
    const rollBox = element('div', { className: 'tv-roll-box' });

    ui.midi = element('button', { type: 'button' }, 'Download MIDI (.mid)');
    ui.wav = element('button', { type: 'button' }, 'Download WAV (.wav)');
    ui.progress = element('progress', { max: 1, value: 0, hidden: true });
    ui.progress.setAttribute('aria-label', 'WAV file rendered');
    ui.status = element('span', { className: 'tv-status', role: 'status' });
    const downloads = element('div', { className: 'tv-controls', role: 'group', 'aria-label': 'Song downloads' },
      ui.midi, ui.wav, ui.progress, ui.status);

    this.#root = element('div', { className: 'tv-player' }, ui.title, playback, view, ui.parts, rollBox, downloads);
    container.append(this.#root);
    this.#roll = new PianoRoll(rollBox, { onSeek: (tick) => this.#seekTick(tick), label: 'Piano roll' });

    ui.play.addEventListener('click', () => this.togglePlay());
    ui.stop.addEventListener('click', () => this.#player.stop());
    ui.loop.addEventListener('click', () => {
      this.#player.loop = !this.#player.loop;
    });
    ui.position.addEventListener('input', () => this.#player.seek(Number(ui.position.value)));
    ui.zoomIn.addEventListener('click', () => this.#roll.zoom(2, this.#player.tick));
    ui.zoomOut.addEventListener('click', () => this.#roll.zoom(0.5, this.#player.tick));
    ui.fit.addEventListener('click', () => this.#roll.fit());
    ui.follow.addEventListener('click', () => {
      this.#roll.autoScroll = !this.#roll.autoScroll;
      ui.follow.setAttribute('aria-pressed', String(this.#roll.autoScroll));
    });
    ui.midi.addEventListener('click', () => this.#downloadMidi());
    ui.wav.addEventListener('click', () => this.#downloadWav());
    this.#player.addEventListener('change', () => this.#showState());

    this.#keyScope = keyScope ?? this.#root;
    this.#onKey = (event) => {
      if (event.key !== ' ' || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
      const target = event.target;
      if (target.closest?.('button, a, select, textarea, summary, [contenteditable=""], [contenteditable="true"]')) return;
      if (target.matches?.('input') && target.type !== 'range') return;
      event.preventDefault();
      this.togglePlay();
    };
    this.#keyScope.addEventListener('keydown', this.#onKey);
  }

  get element() { return this.#root; }
  get player() { return this.#player; }
  get roll() { return this.#roll; }

  // Another song: playback stops, and the roll shows its start.
  setSong({ timeline, midiBytes = null, title = null, fileBase = null }) {
    const decoded = asTimeline(timeline);
    const name = title ?? titleText(decoded.title);
    this.#song = { timeline: decoded, midiBytes, title: name, fileBase: fileBase ?? (name || 'song') };
    this.#player.setTimeline(decoded);
    this.#roll.setTimeline(decoded);
    this.#ui.title.textContent = name;
    this.#ui.title.hidden = !name;
    this.#ui.midi.disabled = !midiBytes;
    this.#buildParts();
    this.#showState();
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

  togglePlay() {
    if (!this.#song) return;
    if (this.#player.state === 'playing') this.#player.pause();
    else this.#player.play();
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
      ui.parts.append(element('li', { className: 'tv-part' }, swatch, element('span', { className: 'tv-part-name' }, name), notes, mute, solo));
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

  #showState() {
    if (!this.#song) return;
    const ui = this.#ui;
    const playing = this.#player.state === 'playing';
    ui.play.textContent = playing ? 'Pause' : 'Play';
    ui.loop.setAttribute('aria-pressed', String(this.#player.loop));
    ui.total.textContent = clockText(this.#player.duration);
    ui.position.max = String(this.#player.duration);
    this.#showParts();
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
    this.#roll.setPlayhead(stopped ? null : this.#player.tick);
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
    this.#rendering = true;
    const ui = this.#ui;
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
// default midiBytes), keyScope (where space plays and pauses; default the
// panel), makeContext (the AudioContext to play on; made at the first play
// by default).
export function mountPlayer(container, { timeline, midiBytes = null, title = null, fileBase = null, ...options }) {
  const panel = new PlayerPanel(container, options);
  panel.setSong({ timeline, midiBytes, title, fileBase });
  return panel;
}
