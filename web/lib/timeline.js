// A song's timeline in JavaScript: decoded from the row of 32-bit words the
// converter answers with (web/bindings/song_timeline_data.hpp), with the
// tempo map (ticks to seconds and back) and the bars and beats of part 1's
// time signatures. Plain data and functions, for the page, its workers and
// Node alike.

export const ticksPerQuarter = 48;
export const timelineFormat = 1;

// The converter's names, by their codes in the rows; web/tests checks them
// against the converter's own (Tonvert.names()).
export const partTypes = ['FM', 'PSG', 'NOISE'];
export const markKinds = ['key', 'time', 'voice', 'lfoOn', 'lfoOff', 'portamento', 'octaveShift',
  'noteShiftOn', 'noteShiftOff', 'outOfRange', 'cut'];
const shiftLabels = ['-15ma', '-8va', 'oct0', '+8va', '+15ma'];

// The label of an octave shift, as the MML comment has it: "-8va", "oct0",
// and "oct+3", "oct-5" beyond two octaves.
export function octaveShiftLabel(shift) {
  return shiftLabels[shift + 2] ?? `oct${shift > 0 ? '+' : ''}${shift}`;
}

// The timeline from its words (an Int32Array, or the bytes holding them):
//   {title, tempos: [{tick, tempo}], parts: [{letter, number, type,
//    chordValue, end, notes, marks}], end, cut}
// title: the title's bytes (Uint8Array); type: 'FM', 'PSG' or 'NOISE';
// notes: [{start, length, sounding, pitch, velocity, voice, chord}] by start
// (voice -1 before the part's first voice change); marks: [{tick, kind,
// value, value2}] by tick, kind one of markKinds. Ticks are whole numbers
// from 0 to 2^32 - 1. When the rows carry the MML positions, `mml` is
// {parts: [{written, bars, pieces}], warnings: [{part, at, written}]}
// (see mml_positions.js), else null; `words`: how many of the words hold
// the timeline itself (those before the positions).
export function decodeTimeline(words) {
  const data = words instanceof Int32Array ? words
    : new Int32Array(words.buffer, words.byteOffset, words.byteLength >> 2);
  let at = 0;
  const next = () => {
    if (at >= data.length) throw new Error('timeline: the words end early');
    return data[at++];
  };
  const tick = () => next() >>> 0;
  if (next() !== timelineFormat) throw new Error(`timeline: format ${data[0]}, not ${timelineFormat}`);
  const flags = next();
  const end = tick();
  const titleSize = next();
  const tempoCount = next();
  const partCount = next();
  const title = new Uint8Array(titleSize);
  for (let i = 0; i < titleSize; ++i) title[i] = next();
  const tempos = [];
  for (let i = 0; i < tempoCount; ++i) tempos.push({ tick: tick(), tempo: next() });
  const parts = [];
  for (let p = 0; p < partCount; ++p) {
    const letter = String.fromCharCode(next());
    const number = next();
    const type = partTypes[next()] ?? 'FM';
    const chordValue = next();
    const partEnd = tick();
    const noteCount = next();
    const markCount = next();
    const notes = new Array(noteCount);
    for (let i = 0; i < noteCount; ++i) {
      notes[i] = {
        start: tick(), length: tick(), sounding: tick(), pitch: next(), velocity: next(),
        voice: next(), chord: next() === 1,
      };
    }
    const marks = new Array(markCount);
    for (let i = 0; i < markCount; ++i) {
      marks[i] = { tick: tick(), kind: markKinds[next()] ?? 'unknown', value: next(), value2: next() };
    }
    parts.push({ letter, number, type, chordValue, end: partEnd, notes, marks });
  }
  const notesEnd = at;
  let mml = null;
  if (flags & 2) {
    // Views of the rows, three or two words a row; the offsets and ticks
    // are unsigned.
    const rows = (count, width) => {
      if (at + count * width > data.length) throw new Error('timeline: the words end early');
      const view = new Uint32Array(data.buffer, data.byteOffset + at * 4, count * width);
      at += count * width;
      return view;
    };
    mml = { parts: [], warnings: [] };
    for (let p = 0; p < partCount; ++p) {
      const written = next();
      const bars = next();
      const pieces = next();
      mml.parts.push({ written: rows(written, 3), bars: rows(bars, 2), pieces: rows(pieces, 3) });
    }
    const warningCount = next();
    for (let i = 0; i < warningCount; ++i) mml.warnings.push({ part: next(), at: next() >>> 0, written: next() });
  }
  if (at !== data.length) throw new Error(`timeline: ${data.length - at} words left over`);
  return { title, tempos, parts, end, cut: (flags & 1) !== 0, mml, words: notesEnd };
}

// Ticks and seconds through the song's tempo changes: a "t" sets the tempo
// of the whole song from its tick on, in quarter notes per minute, and 120
// holds before the first.
export class TempoMap {
  #ticks;     // segment starts, the first at 0
  #seconds;   // the seconds at each segment's start
  #perTick;   // seconds per tick in each segment

  constructor(tempos = []) {
    const ticks = [0];
    const perTick = [60 / (120 * ticksPerQuarter)];
    for (const { tick, tempo } of tempos) {
      const rate = 60 / (Math.max(1, tempo) * ticksPerQuarter);
      if (tick === ticks[ticks.length - 1]) perTick[perTick.length - 1] = rate;
      else {
        ticks.push(tick);
        perTick.push(rate);
      }
    }
    const seconds = [0];
    for (let i = 1; i < ticks.length; ++i) {
      seconds.push(seconds[i - 1] + (ticks[i] - ticks[i - 1]) * perTick[i - 1]);
    }
    this.#ticks = Float64Array.from(ticks);
    this.#seconds = Float64Array.from(seconds);
    this.#perTick = Float64Array.from(perTick);
  }

  #segmentOf(values, value) {
    let low = 0;
    let high = values.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (values[middle] <= value) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // The seconds from the song's start to `tick`.
  seconds(tick) {
    const i = this.#segmentOf(this.#ticks, tick);
    return this.#seconds[i] + (tick - this.#ticks[i]) * this.#perTick[i];
  }

  // The tick (fractional) at `seconds` from the song's start.
  tick(seconds) {
    if (seconds <= 0) return 0;
    const i = this.#segmentOf(this.#seconds, seconds);
    return this.#ticks[i] + (seconds - this.#seconds[i]) / this.#perTick[i];
  }

  // The tempo in force at `tick`.
  tempoAt(tick) {
    return 60 / (this.#perTick[this.#segmentOf(this.#ticks, tick)] * ticksPerQuarter);
  }
}

// The song's length in seconds: where its longest part ends.
export function durationOf(timeline, tempoMap = new TempoMap(timeline.tempos)) {
  return tempoMap.seconds(timeline.end);
}

// Bars and beats by part 1's time signatures, as the converter's own
// listing counts them: 4/4 before the first; each change starts a bar at
// its tick (a bar left short counts as a bar); a beat is a whole note
// divided by the denominator.
export class Meter {
  #changes = [];  // {tick, bar (ticks), beat (ticks), barsBefore}

  constructor(timeline) {
    const marks = timeline.parts[0]?.marks ?? [];
    let from = 0;
    let bar = 4 * ticksPerQuarter;
    let beat = ticksPerQuarter;
    let barsBefore = 0;
    this.#changes.push({ tick: 0, bar, beat, barsBefore });
    for (const mark of marks) {
      if (mark.kind !== 'time' || mark.value < 1 || mark.value2 < 1) continue;
      if (mark.tick > from) barsBefore += Math.ceil((mark.tick - from) / bar);
      from = mark.tick;
      beat = Math.max(1, Math.floor(4 * ticksPerQuarter / mark.value2));
      bar = mark.value * beat;
      const last = this.#changes[this.#changes.length - 1];
      const change = { tick: from, bar, beat, barsBefore, numerator: mark.value, denominator: mark.value2 };
      if (last.tick === from) this.#changes[this.#changes.length - 1] = change;
      else this.#changes.push(change);
    }
  }

  #changeAt(tick) {
    let i = this.#changes.length - 1;
    while (i > 0 && this.#changes[i].tick > tick) --i;
    return this.#changes[i];
  }

  // Where `tick` stands: {bar, beat, ticks}, bar and beat from 1, ticks into
  // the beat.
  position(tick) {
    const change = this.#changeAt(tick);
    const into = tick - change.tick;
    const inBar = into % change.bar;
    return {
      bar: change.barsBefore + Math.floor(into / change.bar) + 1,
      beat: Math.floor(inBar / change.beat) + 1,
      ticks: inBar % change.beat,
    };
  }

  // The tick at which the bar that holds `tick` starts.
  barStart(tick) {
    const change = this.#changeAt(tick);
    const into = tick - change.tick;
    return change.tick + into - (into % change.bar);
  }

  // The bar lines and beats from `from` to `to` (ticks), in order: {tick,
  // bar} for a bar's start (bar its number), {tick} for a beat. Where bars
  // lie closer than `barSpacing` ticks, only every so many are given (the
  // first of each time signature among them); beats only where they lie
  // `beatSpacing` ticks apart or more.
  *lines(from, to, { barSpacing = 0, beatSpacing = 0 } = {}) {
    for (let c = 0; c < this.#changes.length; ++c) {
      const change = this.#changes[c];
      if (change.tick > to) break;
      const until = Math.min(to, c + 1 < this.#changes.length ? this.#changes[c + 1].tick - 1 : to);
      if (until < from) continue;
      const step = Math.max(1, Math.ceil(barSpacing / change.bar));
      const beats = change.beat >= beatSpacing;
      let b = Math.max(0, Math.floor((from - change.tick) / change.bar));
      b -= b % step;
      for (; ; b += step) {
        const barTick = change.tick + b * change.bar;
        if (barTick > until) break;
        if (barTick >= from) yield { tick: barTick, bar: change.barsBefore + b + 1 };
        if (!beats) continue;
        for (let beatTick = barTick + change.beat; beatTick < barTick + change.bar; beatTick += change.beat) {
          if (beatTick > until) break;
          if (beatTick >= from) yield { tick: beatTick };
        }
      }
    }
  }
}

// "C4" is 60, "A#3", "C-1".
export function pitchName(pitch) {
  const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  const octave = Math.floor(pitch / 12) - 1;
  return `${names[pitch - 12 * (octave + 1)]}${octave}`;
}

// Whether a note has a MIDI note, and so sounds in the player: a pitch from
// 0 to 127, a velocity above 0 and a sounding length above 0 ticks. The
// MIDI file leaves the others out.
export function isPlayable(note) {
  return note.pitch >= 0 && note.pitch <= 127 && note.velocity > 0 && note.sounding > 0;
}
