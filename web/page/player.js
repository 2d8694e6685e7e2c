// Plays a song's timeline through the synth. Notes are scheduled a little
// ahead (about 100 ms) against the audio context's clock, by a timer that
// wakes every 25 ms, so that a busy page does not break the sound: each note
// starts at its own time on the audio clock, whenever the timer ran. The
// position is read from the audio clock too (what is heard now), so the
// playhead moves with the sound, not from note to note.
//
// Mute and solo take a part's notes out of the schedule (and silence those
// already scheduled) at once, also while playing. A new timeline (a voice
// edit) takes over at the same tick. Notes that have no MIDI note (a pitch
// outside 0 to 127, velocity 0) are not played, as the MIDI file leaves
// them out.
//
// The tempo (a rate, 0.5 to 2), the transposition (-12 to 12 semitones)
// and the volume (0 to 1) change what is heard from the moment they change;
// the song's own time (the position, the ticks) stays the song's. An A–B
// loop plays from A to B and again, until it is cleared.
import { TempoMap, isPlayable } from '../lib/timeline.js';
import { Synth } from './synth.js';

const startDelay = 0.04;  // seconds between play or seek and the first sound
const keptNotes = 4096;   // scheduled notes kept for the tests, from each play or seek

export const rateRange = { min: 0.5, max: 2 };
export const transposeRange = { min: -12, max: 12 };

// A part's playable notes as the schedule reads them, in seconds.
function scheduleOf(part, tempoMap) {
  const notes = part.notes.filter(isPlayable);
  const start = new Float64Array(notes.length);
  const end = new Float64Array(notes.length);
  for (let i = 0; i < notes.length; ++i) {
    start[i] = tempoMap.seconds(notes[i].start);
    end[i] = tempoMap.seconds(notes[i].start + Math.max(1, notes[i].sounding));
  }
  return { notes, start, end };
}

// The index of the first time in `times` at or after `at`.
function firstFrom(times, at) {
  let low = 0;
  let high = times.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (times[middle] < at) low = middle + 1;
    else high = middle;
  }
  return low;
}

export class Player extends EventTarget {
  #makeContext;
  #context = null;
  #synth = null;
  #timeline = null;
  #tempoMap = new TempoMap();
  #parts = [];        // per part: {notes, start, end}
  #duration = 0;
  #state = 'stopped';  // 'stopped', 'playing' or 'paused'
  #position = 0;      // seconds, while not playing
  #origin = 0;        // context time of the song's start in this pass
  #holdAt = 0;        // seconds where playing began or went on from
  #holdUntil = 0;     // context time when that position is heard
  #next = [];         // per part: the next note to schedule
  #voices = [];       // per part: notes scheduled and not yet over
  #muted = [];
  #soloed = [];
  #loop = false;
  #range = null;      // {from, to}: the A–B loop, in seconds of the song
  #rate = 1;
  #transpose = 0;
  #volume = 1;
  #timer = 0;
  #lookahead;
  #interval;
  #stats = null;

  // lookahead, interval: seconds. makeContext: a function that makes the
  // audio context, called at the first play.
  constructor({ lookahead = 0.1, interval = 0.025, makeContext = () => new AudioContext({ latencyHint: 'interactive' }) } = {}) {
    super();
    this.#lookahead = lookahead;
    this.#interval = interval;
    this.#makeContext = makeContext;
    this.#resetStats();
  }

  get state() { return this.#state; }
  get duration() { return this.#duration; }
  get timeline() { return this.#timeline; }
  get tempoMap() { return this.#tempoMap; }
  get context() { return this.#context; }

  get loop() { return this.#loop; }
  set loop(on) {
    this.#loop = Boolean(on);
    this.#changed();
  }

  get rate() { return this.#rate; }
  get transpose() { return this.#transpose; }
  get volume() { return this.#volume; }

  // The tempo as a rate of the song's own: 1 as written, 0.5 half as fast.
  setRate(rate) {
    const to = Math.min(rateRange.max, Math.max(rateRange.min, Number(rate) || 1));
    if (to === this.#rate) return;
    this.#again(() => {
      this.#rate = to;
    });
  }

  // Semitones up (or down) that every note sounds.
  setTranspose(semitones) {
    const to = Math.min(transposeRange.max, Math.max(transposeRange.min, Math.round(Number(semitones) || 0)));
    if (to === this.#transpose) return;
    this.#again(() => {
      this.#transpose = to;
    });
  }

  // The master volume, 0 to 1.
  setVolume(volume) {
    this.#volume = Math.min(1, Math.max(0, Number(volume)));
    this.#synth?.setVolume(this.#volume);
    this.#changed();
  }

  // The A–B loop, in ticks ({fromTick, toTick}), or null for none: playing
  // goes from A to B and round again.
  get loopRange() {
    if (!this.#range) return null;
    return { fromTick: this.#tempoMap.tick(this.#range.from), toTick: this.#tempoMap.tick(this.#range.to) };
  }

  setLoopRange(range) {
    const from = range ? this.#tempoMap.seconds(Math.max(0, range.fromTick)) : 0;
    const to = range ? Math.min(this.#duration, this.#tempoMap.seconds(Math.max(0, range.toTick))) : 0;
    const next = range && to > from ? { from, to } : null;
    this.#again(() => {
      this.#range = next;
    }, { into: true });
  }

  // The position in seconds: from the audio clock while playing (held where
  // playing began until its first sound is heard).
  get position() {
    if (this.#state !== 'playing') return this.#position;
    const heard = this.#heardTime();
    if (heard < this.#holdUntil) return this.#holdAt;
    return Math.min(this.#duration, Math.max(0, (heard - this.#origin) * this.#rate));
  }

  // The position in ticks.
  get tick() {
    return this.#tempoMap.tick(this.position);
  }

  // A new song, or the same song changed: with keepPosition it goes on from
  // the same tick (and keeps playing), otherwise it stops at the start.
  setTimeline(timeline, { keepPosition = false } = {}) {
    const wasPlaying = keepPosition && this.#state === 'playing';
    // Playing goes on from the tick the audio clock is at, with no gap.
    const tick = !keepPosition ? 0
      : wasPlaying ? this.#tempoMap.tick(Math.max(0, (this.#context.currentTime - this.#origin) * this.#rate)) : this.tick;
    const range = keepPosition ? this.loopRange : null;
    this.#silence();
    this.#timeline = timeline;
    this.#tempoMap = new TempoMap(timeline.tempos);
    this.#parts = timeline.parts.map((part) => scheduleOf(part, this.#tempoMap));
    this.#duration = this.#tempoMap.seconds(timeline.end);
    if (!keepPosition || this.#muted.length !== timeline.parts.length) {
      this.#muted = timeline.parts.map(() => false);
      this.#soloed = timeline.parts.map(() => false);
    }
    this.#voices = timeline.parts.map(() => []);
    this.#synth?.setParts(timeline.parts);
    this.#range = null;
    if (range) {
      const from = this.#tempoMap.seconds(range.fromTick);
      const to = Math.min(this.#duration, this.#tempoMap.seconds(range.toTick));
      if (to > from) this.#range = { from, to };
    }
    const position = Math.min(this.#duration, this.#tempoMap.seconds(tick));
    if (wasPlaying) this.#startFrom(position, 0);
    else {
      this.#position = position;
      if (!keepPosition) this.#setState('stopped');
    }
    this.#changed();
  }

  async play() {
    if (!this.#timeline || this.#state === 'playing') return;
    if (!this.#context) {
      this.#context = this.#makeContext();
      this.#synth = new Synth(this.#context);
      this.#synth.setParts(this.#timeline.parts);
      this.#synth.setVolume(this.#volume);
    }
    let from = this.#position >= this.#duration ? 0 : this.#position;
    if (this.#range && (from < this.#range.from || from >= this.#range.to)) from = this.#range.from;
    this.#setState('playing');
    this.#startFrom(from);
    if (this.#context.state !== 'running') await this.#context.resume();
  }

  pause() {
    if (this.#state !== 'playing') return;
    this.#position = this.position;
    this.#silence();
    this.#setState('paused');
  }

  stop() {
    this.#silence();
    this.#position = 0;
    this.#setState('stopped');
  }

  // Goes to `seconds` from the start; playing goes on from there.
  seek(seconds) {
    const to = Math.min(this.#duration, Math.max(0, Number(seconds) || 0));
    if (this.#state === 'playing') {
      this.#silence();
      this.#startFrom(to);
    } else {
      this.#position = to;
      if (this.#state === 'stopped' && to > 0) this.#setState('paused');
    }
    this.#changed();
  }

  seekTick(tick) {
    this.seek(this.#tempoMap.seconds(Math.max(0, tick)));
  }

  isMuted(part) { return this.#muted[part] === true; }
  isSoloed(part) { return this.#soloed[part] === true; }

  // Whether part `part` is heard: not muted, and soloed when any part is.
  isAudible(part) {
    const anySolo = this.#soloed.includes(true);
    return !this.#muted[part] && (!anySolo || this.#soloed[part]);
  }

  setMuted(part, muted) {
    if (part < 0 || part >= this.#muted.length) return;
    this.#muted[part] = Boolean(muted);
    this.#silenceInaudible();
    this.#changed();
  }

  setSoloed(part, soloed) {
    if (part < 0 || part >= this.#soloed.length) return;
    this.#soloed[part] = Boolean(soloed);
    this.#silenceInaudible();
    this.#changed();
  }

  // For tests and benchmarks: per part the notes scheduled since the last
  // play or seek, and each scheduled note's lateness (seconds after its
  // time on the audio clock that it was scheduled for; 0 when it was
  // scheduled ahead) and lead (seconds it was scheduled ahead; negative when
  // late), in scheduling order.
  // `notes`: the first scheduled notes as {part, pitch (as heard), second
  // (of the song), at (audio clock)}.
  get schedule() {
    const s = this.#stats;
    return {
      perPart: s.perPart.slice(),
      lateness: s.lateness.slice(0, s.count),
      lead: s.lead.slice(0, s.count),
      notes: s.notes.slice(),
    };
  }

  // For tests: the audio clock and what the position is read from.
  get clock() {
    return {
      contextTime: this.#context?.currentTime ?? 0,
      heardTime: this.#context ? this.#heardTime() : 0,
      origin: this.#origin,
      position: this.position,
    };
  }

  // Stops and lets the audio context go.
  async close() {
    this.stop();
    this.#synth?.dispose();
    const context = this.#context;
    this.#context = null;
    this.#synth = null;
    if (context) await context.close();
  }

  #resetStats() {
    const capacity = 1 << 18;
    this.#stats = {
      perPart: this.#timeline ? this.#timeline.parts.map(() => 0) : [],
      lateness: new Float32Array(capacity),
      lead: new Float32Array(capacity),
      count: 0,
      notes: [],
    };
  }

  // Makes a change of how the song is heard: playing goes on from where it
  // is heard now, with the change. into: a position outside the A–B loop
  // goes to its start.
  #again(change, { into = false } = {}) {
    const playing = this.#state === 'playing';
    let at = this.position;
    if (playing) this.#silence();
    change();
    if (into && this.#range && (at < this.#range.from || at >= this.#range.to)) {
      at = this.#range.from;
      if (!playing) this.#position = at;
    }
    if (playing) this.#startFrom(at);
    this.#changed();
  }

  // The context time being heard now: the output timestamp carried forward
  // to this moment, or the context's time where there is none.
  #heardTime() {
    const context = this.#context;
    const stamp = context.getOutputTimestamp?.();
    if (stamp && stamp.performanceTime > 0 && stamp.contextTime > 0) {
      const ahead = (performance.now() - stamp.performanceTime) / 1000;
      return Math.min(context.currentTime, stamp.contextTime + Math.max(0, ahead));
    }
    return context.currentTime;
  }

  // Plays from `seconds`, heard after `delay` seconds.
  #startFrom(seconds, delay = startDelay) {
    this.#resetStats();
    const now = this.#context.currentTime;
    this.#origin = now + delay - seconds / this.#rate;
    this.#holdAt = seconds;
    this.#holdUntil = delay > 0 ? now + delay : 0;
    this.#next = this.#parts.map((part) => firstFrom(part.start, seconds));
    clearInterval(this.#timer);
    this.#timer = setInterval(() => this.#schedule(), this.#interval * 1000);
    this.#schedule();
  }

  // Schedules every note that starts before the lookahead's end; at the
  // end of the song (or of the A–B loop), loops or stops.
  #schedule() {
    if (this.#state !== 'playing') return;
    const now = this.#context.currentTime;
    const lookahead = typeof document !== 'undefined' && document.hidden ? Math.max(1.5, this.#lookahead) : this.#lookahead;
    const horizon = now + lookahead;
    const passStart = this.#range?.from ?? 0;
    const passEnd = this.#range?.to ?? this.#duration;
    for (;;) {
      for (let p = 0; p < this.#parts.length; ++p) this.#schedulePart(p, now, horizon, passEnd);
      const endsAt = this.#origin + passEnd / this.#rate;
      if (endsAt >= horizon) break;
      if (!(this.#loop || this.#range) || passEnd <= passStart) {
        if (now >= endsAt) {
          this.#silence();
          this.#position = 0;
          this.#setState('stopped');
          this.dispatchEvent(new Event('ended'));
        }
        break;
      }
      // The next pass starts where this one ends.
      this.#origin = endsAt - passStart / this.#rate;
      this.#next = this.#parts.map((part) => firstFrom(part.start, passStart));
    }
    this.#prune(now);
  }

  #schedulePart(p, now, horizon, passEnd) {
    const part = this.#parts[p];
    const audible = this.isAudible(p);
    const rate = this.#rate;
    let i = this.#next[p];
    const stats = this.#stats;
    while (i < part.start.length && part.start[i] < passEnd && this.#origin + part.start[i] / rate < horizon) {
      const due = this.#origin + part.start[i] / rate;
      const end = this.#origin + Math.min(part.end[i], passEnd) / rate;
      const note = part.notes[i];
      const pitch = note.pitch + this.#transpose;
      if (audible && end > now && pitch >= 0 && pitch <= 127) {
        const start = Math.max(due, now);
        const voice = this.#synth.play(p, this.#transpose ? { ...note, pitch } : note, start, end);
        if (voice) this.#voices[p].push(voice);
        stats.perPart[p] += 1;
        if (stats.count < stats.lateness.length) {
          stats.lateness[stats.count] = start - due;
          stats.lead[stats.count] = due - now;
          stats.count += 1;
        }
        if (stats.notes.length < keptNotes) stats.notes.push({ part: p, pitch, second: part.start[i], at: due });
      }
      ++i;
    }
    this.#next[p] = i;
  }

  #prune(now) {
    for (let p = 0; p < this.#voices.length; ++p) {
      const voices = this.#voices[p];
      if (voices.length > 64) this.#voices[p] = voices.filter((v) => v.end > now);
    }
  }

  #silencePart(p, now) {
    for (const voice of this.#voices[p] ?? []) voice.cut(now);
    this.#voices[p] = [];
  }

  #silenceInaudible() {
    if (!this.#context) return;
    const now = this.#context.currentTime;
    for (let p = 0; p < this.#voices.length; ++p) {
      if (!this.isAudible(p)) this.#silencePart(p, now);
    }
  }

  #silence() {
    clearInterval(this.#timer);
    this.#timer = 0;
    if (!this.#context) return;
    const now = this.#context.currentTime;
    for (let p = 0; p < this.#voices.length; ++p) this.#silencePart(p, now);
  }

  #setState(state) {
    if (this.#state === state) return;
    this.#state = state;
    this.#changed();
  }

  #changed() {
    this.dispatchEvent(new Event('change'));
  }
}
