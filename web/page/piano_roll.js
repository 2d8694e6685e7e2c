// The piano roll of a song's timeline, on a canvas: time runs to the right,
// pitch up, fitted to the song's range. One colour per part; a note's
// opacity follows its velocity; a note that has no MIDI note (outside 0 to
// 127, or velocity 0) is an outline only. Bar lines and a beat grid follow
// part 1's time signatures. Along the top: bar numbers and the parts' marks
// (LFO, portamento, note shifts, octave shift labels) in the part's colour;
// where the timeline was cut, a line across the roll. Horizontal zoom and
// scroll (the roll scrolls natively; the canvas draws only what is in view);
// the parts share one pitch range, or each has a lane of its own with its
// own range. A click on a note goes to the note's start, on a bar number to
// the bar's start, elsewhere to where it is; an A–B loop shows as a shaded
// stretch. The playhead is drawn on a canvas of its own above the notes,
// and can keep itself in view.
import { Meter, isPlayable, octaveShiftLabel, pitchName } from '../lib/timeline.js';

// Distinct colours, one per part in part order (then again from the first).
export const partColours = [
  '#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2',
  '#7f7f7f', '#bcbd22', '#393b79', '#ad494a', '#637939', '#7b4173', '#8c6d31', '#3182bd',
];

export function partColour(index) {
  return partColours[index % partColours.length];
}

const gutter = 40;          // px at the left for the pitch names
const barRow = 12;          // px at the top for bar numbers
const markRow = 11;         // px for each row of mark labels below them
const markRows = 2;
const band = barRow + markRow * markRows + 4;
const alphaSteps = 8;       // note opacities are drawn in this many steps
const minTicksPerPixel = 1 / 16;
const maxCanvasScroll = 8_000_000;  // px: browsers limit an element's width

// The text a mark shows along the top; none for the marks the roll shows
// otherwise (key, time, voice, notes outside the range).
export function markLabel(mark) {
  switch (mark.kind) {
    case 'lfoOn': return 'LFO';
    case 'lfoOff': return 'LFO off';
    case 'portamento': return 'port.';
    case 'noteShiftOn': return 'k+20';
    case 'noteShiftOff': return 'k-20';
    case 'octaveShift': return octaveShiftLabel(mark.value);
    case 'cut': return 'cut';
    default: return null;
  }
}

// The notes of a part laid out for drawing: start, end (sounding), pitch,
// opacity step, playable; by start, with the longest sounding length so
// that a view can find the notes that reach into it.
function layoutOf(part) {
  const n = part.notes.length;
  const start = new Float64Array(n);
  const end = new Float64Array(n);
  const pitch = new Int32Array(n);
  const step = new Uint8Array(n);
  const playable = new Uint8Array(n);
  let longest = 0;
  for (let i = 0; i < n; ++i) {
    const note = part.notes[i];
    start[i] = note.start;
    end[i] = note.start + Math.max(1, note.sounding);
    pitch[i] = note.pitch;
    const velocity = Math.min(127, Math.max(0, note.velocity));
    step[i] = Math.min(alphaSteps - 1, Math.floor((velocity / 128) * alphaSteps));
    playable[i] = isPlayable(note) ? 1 : 0;
    longest = Math.max(longest, end[i] - start[i]);
  }
  return { start, end, pitch, step, playable, longest };
}

function firstFrom(values, at) {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle] < at) low = middle + 1;
    else high = middle;
  }
  return low;
}

// A pitch range for notes from `low` to `high`: at least an octave, a
// semitone of room on both sides; an octave around middle C for none.
function roomy(low, high) {
  if (low > high) {
    low = 60;
    high = 71;
  }
  const room = Math.max(0, 11 - (high - low));
  return [low - 1 - Math.floor(room / 2), high + 1 + Math.ceil(room / 2)];
}

function rgba(hex, alpha) {
  const v = parseInt(hex.slice(1), 16);
  return `rgba(${v >> 16},${(v >> 8) & 255},${v & 255},${alpha})`;
}

export class PianoRoll {
  #scroller;
  #view;
  #spacer;
  #canvas;
  #overlay;
  #onSeek;
  #timeline = null;
  #layouts = [];
  #firstMark = [];    // per part: the index of its first mark at or after a tick
  #meter = null;
  #low = 48;
  #high = 72;
  #ranges = [];       // per part: {low, high}, for its lane
  #lanes = false;     // one lane per part
  #loop = { a: null, b: null };  // the A–B loop's ticks (either may be null)
  #end = 1;
  #ticksPerPixel = 2;
  #dimmed = [];       // parts drawn faint (not heard)
  #playhead = null;   // tick, or null
  #playheadX = null;  // where it is drawn, px
  #autoScroll = true;
  #frame = 0;
  #resize;
  #size = null;       // {width, height} of the view, as last laid out
  #left = 0;          // the scroller's scrollLeft, as last set or scrolled
  #model = null;
  #palette = null;
  #label;

  // container: the element the roll is built in. onSeek(tick, part): a
  // click on the roll (part: the part of the note clicked, or null). label:
  // the roll's accessible name.
  constructor(container, { onSeek = () => {}, label = 'Piano roll' } = {}) {
    this.#onSeek = onSeek;
    this.#label = label;
    const document = container.ownerDocument;
    this.#scroller = document.createElement('div');
    this.#scroller.className = 'tv-roll';
    this.#scroller.tabIndex = 0;
    this.#scroller.setAttribute('role', 'region');
    this.#scroller.setAttribute('aria-label', label);
    this.#view = document.createElement('div');
    this.#view.className = 'tv-roll-view';
    this.#canvas = document.createElement('canvas');
    this.#canvas.className = 'tv-roll-notes';
    this.#canvas.setAttribute('role', 'img');
    this.#overlay = document.createElement('canvas');
    this.#overlay.className = 'tv-roll-playhead';
    this.#overlay.setAttribute('aria-hidden', 'true');
    this.#spacer = document.createElement('div');
    this.#spacer.className = 'tv-roll-spacer';
    this.#view.append(this.#canvas, this.#overlay);
    this.#scroller.append(this.#view, this.#spacer);
    container.append(this.#scroller);

    this.#scroller.addEventListener('scroll', () => {
      this.#left = this.#scroller.scrollLeft;
      this.#requestDraw();
    });
    this.#view.addEventListener('click', (event) => {
      if (!this.#timeline) return;
      const box = this.#canvas.getBoundingClientRect();
      const hit = this.hitTest(event.clientX - box.left, event.clientY - box.top);
      if (hit) this.#onSeek(hit.tick, hit.part);
    });
    this.#scroller.addEventListener('wheel', (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      const x = event.clientX - this.#canvas.getBoundingClientRect().left;
      this.zoom(event.deltaY < 0 ? 1.25 : 0.8, this.#tickAt(x));
    }, { passive: false });
    this.#resize = new ResizeObserver(() => {
      this.#size = null;
      this.#requestDraw();
    });
    this.#resize.observe(this.#scroller);
    this.#resize.observe(this.#view);
  }

  get element() { return this.#scroller; }
  get lanes() { return this.#lanes; }
  get autoScroll() { return this.#autoScroll; }
  set autoScroll(on) { this.#autoScroll = Boolean(on); }
  get ticksPerPixel() { return this.#ticksPerPixel; }

  // Shows a timeline and draws it at once. keepView: the same song changed
  // (a voice edit), so the zoom and the scroll stay; otherwise the roll
  // starts at the song's start, at a zoom where a quarter note is 24 px or
  // the whole song fits.
  setTimeline(timeline, { keepView = false } = {}) {
    this.#timeline = timeline;
    this.#layouts = timeline.parts.map(layoutOf);
    this.#firstMark = timeline.parts.map((part) => {
      const ticks = Float64Array.from(part.marks, (mark) => mark.tick);
      return (tick) => firstFrom(ticks, tick);
    });
    this.#meter = new Meter(timeline);
    this.#end = Math.max(1, timeline.end);
    let low = Infinity;
    let high = -Infinity;
    for (const layout of this.#layouts) {
      for (let i = 0; i < layout.pitch.length; ++i) {
        low = Math.min(low, layout.pitch[i]);
        high = Math.max(high, layout.pitch[i]);
      }
    }
    [this.#low, this.#high] = roomy(low, high);
    this.#ranges = this.#layouts.map((layout) => {
      let partLow = Infinity;
      let partHigh = -Infinity;
      for (let i = 0; i < layout.pitch.length; ++i) {
        partLow = Math.min(partLow, layout.pitch[i]);
        partHigh = Math.max(partHigh, layout.pitch[i]);
      }
      const [l, h] = roomy(partLow, partHigh);
      return { low: l, high: h };
    });
    if (this.#dimmed.length !== timeline.parts.length) this.#dimmed = timeline.parts.map(() => false);
    const notes = timeline.parts.reduce((n, p) => n + p.notes.length, 0);
    this.#canvas.setAttribute('aria-label', `${this.#label}: ${timeline.parts.length} parts, ${notes} notes, `
      + `${notes ? `${pitchName(low)} to ${pitchName(high)}` : 'no notes'}`);
    if (!keepView) {
      this.#ticksPerPixel = this.#bounded(2);
      this.#playhead = null;
    } else this.#ticksPerPixel = this.#bounded(this.#ticksPerPixel);
    this.#sizeSpacer();
    if (!keepView) this.#scrollTo(0);
    this.draw();
  }

  // One lane per part (on), or the parts in one pitch range.
  setLanes(on) {
    this.#lanes = Boolean(on);
    this.draw();
  }

  // The A–B loop's ends in ticks, either null where not set.
  setLoop({ a = null, b = null } = {}) {
    this.#loop = { a, b };
    this.draw();
  }

  // Brings `tick` into view (its place a tenth into the view) unless it is
  // in view already.
  reveal(tick) {
    if (!this.#timeline) return;
    const width = this.#plotWidth();
    const x = tick / this.#ticksPerPixel;
    const left = this.#left;
    if (x >= left && x <= left + width * 0.9) return;
    this.#scrollTo(x - width * 0.1);
    this.draw();
  }

  // What a click at (x, y) in the roll's view means: {tick, part}. A note
  // is its start and its part; a bar number the bar's start; elsewhere the
  // tick there (and the lane's part, in lanes). Null in the pitch names.
  hitTest(x, y) {
    if (!this.#timeline || x < gutter) return null;
    const tick = Math.max(0, Math.min(this.#end, this.#tickAt(x)));
    if (y < band) return { tick: this.#meter.barStart(tick), part: null };
    const lanes = this.#laneLayout(this.#viewSize().height);
    const lane = lanes.find((l) => y >= l.top && y < l.top + l.height) ?? lanes[lanes.length - 1];
    const parts = lane.part === null ? this.#layouts.map((_, p) => p).reverse() : [lane.part];
    const pitch = lane.high - Math.floor((y - lane.top) / lane.rowHeight);
    const slack = 2 * this.#ticksPerPixel;  // a thin note is hit within two pixels
    for (const p of parts) {
      const layout = this.#layouts[p];
      for (let i = firstFrom(layout.start, tick - layout.longest - slack); i < layout.start.length && layout.start[i] <= tick + slack; ++i) {
        if (layout.pitch[i] === pitch && layout.end[i] + slack > tick) return { tick: layout.start[i], part: p };
      }
    }
    return { tick, part: lane.part };
  }

  // Parts drawn faint: those not heard (muted, or not soloed).
  setDimmed(dimmed) {
    this.#dimmed = dimmed.slice();
    this.draw();
  }

  // The playhead at `tick` (null: none); with auto-scroll, the view turns
  // the page when the playhead leaves it.
  setPlayhead(tick) {
    this.#playhead = tick;
    if (tick !== null && this.#autoScroll && this.#timeline) {
      const width = this.#plotWidth();
      const x = (tick / this.#ticksPerPixel);
      const left = this.#left;
      if (x < left || x > left + width * 0.9) {
        this.#scrollTo(x - width * 0.1);
        this.draw();
        return;
      }
    }
    this.#drawPlayhead();
  }

  // Zooms by `factor` (above 1: in) around `tick` where it is in view (the
  // view's middle otherwise), within a sixteenth of a tick a pixel and the
  // whole song.
  zoom(factor, tick) {
    if (!this.#timeline) return;
    const width = this.#plotWidth();
    const start = this.#viewStart();
    const inView = tick != null && tick >= start && tick <= start + width * this.#ticksPerPixel;
    const around = inView ? tick : this.#tickAt(gutter + width / 2);
    const x = (around - this.#viewStart()) / this.#ticksPerPixel;
    this.#ticksPerPixel = this.#bounded(this.#ticksPerPixel / factor);
    this.#sizeSpacer();
    this.#scrollTo(around / this.#ticksPerPixel - x);
    this.draw();
  }

  // The whole song in view.
  fit() {
    if (!this.#timeline) return;
    this.#ticksPerPixel = this.#fitTicksPerPixel();
    this.#sizeSpacer();
    this.#scrollTo(0);
    this.draw();
  }

  // What the last drawing showed, for tests: the view, the pitch range, the
  // time it took, and per part its colour and the notes drawn (their count,
  // pitch and tick range), the marks labelled, and the playhead.
  get model() {
    return this.#model;
  }

  // The notes of part `part` as the roll lays them out: [pitch, start, end]
  // (ticks), by start.
  partNotes(part) {
    const layout = this.#layouts[part];
    if (!layout) return [];
    return Array.from(layout.pitch, (pitch, i) => [pitch, layout.start[i], layout.end[i]]);
  }

  destroy() {
    cancelAnimationFrame(this.#frame);
    this.#resize.disconnect();
    this.#scroller.remove();
  }

  // The lanes in the view's height: [{part (null: all parts), top,
  // height, low, high, rowHeight}].
  #laneLayout(height) {
    const parts = this.#timeline.parts.length;
    if (!this.#lanes || parts < 2) {
      const rows = this.#high - this.#low + 1;
      return [{ part: null, top: band, height: height - band, low: this.#low, high: this.#high, rowHeight: (height - band) / rows }];
    }
    const each = (height - band) / parts;
    return this.#ranges.map(({ low, high }, p) => ({
      part: p, top: band + p * each, height: each, low, high, rowHeight: each / (high - low + 1),
    }));
  }

  #plotWidth() {
    return Math.max(1, this.#viewSize().width - gutter);
  }

  #fitTicksPerPixel() {
    return Math.max(minTicksPerPixel, this.#end / this.#plotWidth());
  }

  // A zoom between the closest one and the whole song, and never wider than
  // the roll can scroll.
  #bounded(ticksPerPixel) {
    const closest = Math.max(minTicksPerPixel, this.#end / maxCanvasScroll);
    return Math.min(this.#fitTicksPerPixel(), Math.max(closest, ticksPerPixel));
  }

  #viewStart() {
    return this.#left * this.#ticksPerPixel;
  }

  #tickAt(x) {
    return this.#viewStart() + (x - gutter) * this.#ticksPerPixel;
  }

  // Scrolls to `left` px, as far as the roll scrolls.
  #scrollTo(left) {
    this.#scroller.scrollLeft = Math.max(0, left);
    this.#left = this.#scroller.scrollLeft;
  }

  #sizeSpacer() {
    const width = Math.ceil(this.#end / this.#ticksPerPixel);
    this.#spacer.style.width = `${width}px`;
  }

  #requestDraw() {
    if (this.#frame) return;
    this.#frame = requestAnimationFrame(() => {
      this.#frame = 0;
      this.draw();
    });
  }

  // Sizes a canvas to the view in device pixels; returns its 2D context
  // in CSS pixels.
  #prepare(canvas, width, height) {
    const ratio = globalThis.devicePixelRatio || 1;
    const w = Math.round(width * ratio);
    const h = Math.round(height * ratio);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (canvas.style.width !== `${width}px`) canvas.style.width = `${width}px`;
    if (canvas.style.height !== `${height}px`) canvas.style.height = `${height}px`;
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    return g;
  }

  #colours() {
    const style = getComputedStyle(this.#scroller);
    const read = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    return {
      background: read('--tv-roll-bg', '#ffffff'),
      black: read('--tv-roll-black-key', 'rgba(0,0,0,0.045)'),
      bar: read('--tv-roll-bar', 'rgba(0,0,0,0.45)'),
      beat: read('--tv-roll-beat', 'rgba(0,0,0,0.12)'),
      text: read('--tv-roll-text', '#333333'),
      band: read('--tv-roll-band', '#f1f0ea'),
      cut: read('--tv-roll-cut', '#c00000'),
      playhead: read('--tv-roll-playhead', '#000000'),
      loop: read('--tv-roll-loop', 'rgba(31,95,168,0.12)'),
      loopEdge: read('--tv-roll-loop-edge', '#1f5fa8'),
    };
  }

  // Draws the view now.
  // The view's size: read from the layout once after each resize, so that
  // the playhead, drawn every frame, reads none.
  #viewSize() {
    this.#size ??= { width: this.#scroller.clientWidth, height: this.#view.clientHeight };
    return this.#size;
  }

  draw() {
    const began = performance.now();
    this.#size = null;
    const { width, height } = this.#viewSize();
    if (!this.#timeline || width === 0 || height === 0) {
      this.#drawPlayhead();
      return;
    }
    const g = this.#prepare(this.#canvas, width, height);
    const c = this.#colours();
    this.#palette = c;
    const tpp = this.#ticksPerPixel;
    const viewStart = this.#viewStart();
    const viewEnd = viewStart + (width - gutter) * tpp;
    const xOf = (tick) => gutter + (tick - viewStart) / tpp;
    const lanes = this.#laneLayout(height);
    const laneOf = (p) => (lanes.length === 1 ? lanes[0] : lanes[p]);

    g.fillStyle = c.background;
    g.fillRect(0, 0, width, height);
    // Black keys' rows a shade darker; lanes apart by a line.
    for (const lane of lanes) {
      g.fillStyle = c.black;
      for (let pitch = lane.low; pitch <= lane.high; ++pitch) {
        if ([1, 3, 6, 8, 10].includes(((pitch % 12) + 12) % 12)) {
          g.fillRect(gutter, lane.top + (lane.high - pitch) * lane.rowHeight, width - gutter, lane.rowHeight);
        }
      }
      if (lane.part !== null && lane.part > 0) {
        g.fillStyle = c.bar;
        g.fillRect(0, Math.round(lane.top), width, 1);
      }
    }
    // The A–B loop, shaded, behind the notes.
    const { a, b } = this.#loop;
    if (a !== null && b !== null && b > a) {
      g.fillStyle = c.loop;
      g.fillRect(Math.max(gutter, xOf(a)), band, Math.max(1, xOf(b) - Math.max(gutter, xOf(a))), height - band);
    }

    // Bars at least 4 px apart (thinned out where they are closer), beats
    // where they are 6 px apart; bar numbers where they have room.
    const barLines = [];
    const beatLines = [];
    const lines = this.#meter.lines(Math.floor(viewStart), Math.ceil(Math.min(viewEnd, this.#end)),
      { barSpacing: 4 * tpp, beatSpacing: 6 * tpp });
    for (const line of lines) (line.bar ? barLines : beatLines).push(line);
    g.fillStyle = c.beat;
    for (const line of beatLines) g.fillRect(Math.round(xOf(line.tick)), band, 1, height - band);
    g.fillStyle = c.band;
    g.fillRect(0, 0, width, band);
    g.font = '10px system-ui, sans-serif';
    g.textBaseline = 'top';
    let labelEnd = -Infinity;
    for (const line of barLines) {
      const x = Math.round(xOf(line.tick));
      g.fillStyle = c.bar;
      g.fillRect(x, 0, 1, height);
      if (x >= labelEnd) {
        const text = String(line.bar);
        g.fillStyle = c.text;
        g.fillText(text, x + 2, 1);
        labelEnd = x + g.measureText(text).width + 8;
      }
    }

    // The notes, part by part, in steps of opacity. Notes of one pitch and
    // opacity that share a pixel column are one rectangle, so that a view
    // of a whole long song draws no more rectangles than it has pixels.
    const modelParts = [];
    const maxRows = Math.max(...lanes.map((lane) => lane.high - lane.low + 1));
    const runStart = new Float64Array(maxRows);
    const runEnd = new Float64Array(maxRows);
    const runStep = new Int16Array(maxRows);
    let rects = 0;
    for (let p = 0; p < this.#layouts.length; ++p) {
      const layout = this.#layouts[p];
      const lane = laneOf(p);
      const { rowHeight } = lane;
      const rows = lane.high - lane.low + 1;
      const h = Math.max(1, rowHeight - 1);
      const yOf = (pitch) => lane.top + (lane.high - pitch) * rowHeight;
      const colour = partColour(p);
      const faint = this.#dimmed[p] ? 0.25 : 1;
      const paths = Array.from({ length: alphaSteps }, () => new Path2D());
      const outlines = new Path2D();
      runStep.fill(-1);
      const flush = (row) => {
        paths[runStep[row]].rect(runStart[row], lane.top + row * rowHeight, runEnd[row] - runStart[row], h);
        ++rects;
      };
      let drawn = 0;
      let pitchLow = Infinity;
      let pitchHigh = -Infinity;
      let from = Infinity;
      let to = -Infinity;
      let i = firstFrom(layout.start, viewStart - layout.longest);
      for (; i < layout.start.length && layout.start[i] <= viewEnd; ++i) {
        if (layout.end[i] < viewStart) continue;
        const pitch = layout.pitch[i];
        const x = xOf(layout.start[i]);
        const w = Math.max(1, (layout.end[i] - layout.start[i]) / tpp - (tpp < 1 ? 1 : 0));
        if (layout.playable[i]) {
          const row = lane.high - pitch;
          const left = Math.floor(x);
          const right = Math.max(left + 1, Math.round(x + w));
          if (runStep[row] === layout.step[i] && left < runEnd[row]) {
            runEnd[row] = Math.max(runEnd[row], right);
          } else {
            if (runStep[row] >= 0) flush(row);
            runStep[row] = layout.step[i];
            runStart[row] = left;
            runEnd[row] = right;
          }
        } else {
          const y = yOf(pitch);
          outlines.rect(x + 0.5, y + 0.5, Math.max(0, w - 1), Math.max(0, h - 1));
        }
        ++drawn;
        pitchLow = Math.min(pitchLow, pitch);
        pitchHigh = Math.max(pitchHigh, pitch);
        from = Math.min(from, layout.start[i]);
        to = Math.max(to, layout.end[i]);
      }
      for (let row = 0; row < rows; ++row) if (runStep[row] >= 0) flush(row);
      for (let s = 0; s < alphaSteps; ++s) {
        g.fillStyle = rgba(colour, faint * (0.3 + (0.7 * (s + 1)) / alphaSteps));
        g.fill(paths[s]);
      }
      g.strokeStyle = rgba(colour, faint);
      g.lineWidth = 1;
      g.stroke(outlines);
      const part = this.#timeline.parts[p];
      modelParts.push({
        letter: part.letter, type: part.type, colour, dimmed: this.#dimmed[p], notes: part.notes.length,
        drawn: drawn ? { count: drawn, pitchLow, pitchHigh, from, to } : { count: 0 },
      });
    }

    // Marks along the top: a part's marks at one tick share a label, in
    // the part's colour, on the first of the label rows where it has room
    // (or none: the short line under it stays); a cut is a line across the
    // whole roll.
    const marks = [];
    for (let p = 0; p < this.#timeline.parts.length; ++p) {
      const partMarks = this.#timeline.parts[p].marks;
      for (let m = this.#firstMark[p](viewStart); m < partMarks.length && partMarks[m].tick <= viewEnd; ++m) {
        const mark = partMarks[m];
        const text = markLabel(mark);
        if (!text) continue;
        const last = marks[marks.length - 1];
        if (last && last.part === p && last.tick === mark.tick) {
          last.text += ` ${text}`;
          last.cut ||= mark.kind === 'cut';
        } else marks.push({ part: p, tick: mark.tick, cut: mark.kind === 'cut', text });
      }
    }
    marks.sort((a, b) => a.tick - b.tick || a.part - b.part);
    const labels = [];
    const rowEnds = new Array(markRows).fill(-Infinity);
    g.textBaseline = 'alphabetic';
    for (const mark of marks) {
      const x = Math.round(xOf(mark.tick));
      g.fillStyle = mark.cut ? c.cut : rgba(partColour(mark.part), 0.7);
      g.fillRect(x, band - 4, mark.cut ? 2 : 1, mark.cut ? height - band + 4 : 4);
      const row = rowEnds.findIndex((end) => x + 2 > end);
      if (row < 0) continue;
      g.fillStyle = mark.cut ? c.cut : partColour(mark.part);
      g.fillText(mark.text, x + 2, barRow + (row + 1) * markRow - 2);
      rowEnds[row] = x + 2 + g.measureText(mark.text).width + 4;
      labels.push({ part: mark.part, tick: mark.tick, text: mark.text, row });
    }

    // The A–B loop's ends, named in the band.
    const loopMarks = [];
    for (const [name, tick] of [['A', a], ['B', b]]) {
      if (tick === null || tick < viewStart || tick > viewEnd) continue;
      const x = Math.round(xOf(tick));
      g.fillStyle = c.loopEdge;
      g.fillRect(x, 0, 2, height);
      g.textBaseline = 'top';
      g.fillText(name, x + 3, barRow);
      loopMarks.push({ name, tick });
    }

    // The pitch names: every C, over a plain gutter; in lanes, each part's
    // letter at its lane's top.
    g.fillStyle = c.band;
    g.fillRect(0, band, gutter, height - band);
    for (const lane of lanes) {
      g.textBaseline = 'middle';
      g.fillStyle = c.text;
      for (let pitch = lane.low; pitch <= lane.high; ++pitch) {
        if (((pitch % 12) + 12) % 12 === 0 && lane.rowHeight * 12 >= 12) {
          g.fillText(pitchName(pitch), 3, lane.top + (lane.high - pitch) * lane.rowHeight + lane.rowHeight / 2);
        }
      }
      if (lane.part !== null) {
        g.textBaseline = 'top';
        g.fillStyle = partColour(lane.part);
        g.fillText(this.#timeline.parts[lane.part].letter, 3, lane.top + 1);
      }
    }

    this.#model = {
      width, height, ticksPerPixel: tpp, viewStart, viewEnd, pitchLow: this.#low, pitchHigh: this.#high,
      lanes: lanes.map(({ part, top, height: h, low, high }) => ({ part, top, height: h, low, high })),
      loop: { ...this.#loop, drawn: loopMarks },
      parts: modelParts, marks: labels, bars: barLines.length, rects, drawMs: performance.now() - began,
    };
    this.#drawPlayhead();
  }

  // The playhead, every frame while playing: only its last stripe is
  // cleared.
  #drawPlayhead() {
    const { width, height } = this.#viewSize();
    if (width === 0 || height === 0) return;
    const g = this.#prepare(this.#overlay, width, height);
    if (this.#playheadX === null) g.clearRect(0, 0, width, height);
    else g.clearRect(this.#playheadX - 2, 0, 4, height);
    this.#playheadX = null;
    if (this.#model) this.#model.playhead = this.#playhead;
    if (this.#playhead === null || !this.#timeline) return;
    const x = gutter + (this.#playhead - this.#viewStart()) / this.#ticksPerPixel;
    if (x < gutter || x > width) return;
    this.#palette ??= this.#colours();
    g.fillStyle = this.#palette.playhead;
    this.#playheadX = Math.round(x);
    g.fillRect(this.#playheadX - 1, 0, 2, height);
  }
}
