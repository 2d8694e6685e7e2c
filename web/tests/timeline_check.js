// The songs' timelines and MIDI files from the WebAssembly module against
// the native programs: every song's MIDI file equals the one `tonvert
// --midi` writes, byte for byte, with and without a voice table file; the
// decoded timeline, listed as `tonvert-dump --timeline` lists it (with the
// page's own bars and beats), equals that listing; a song is there exactly
// where tonvert writes one. Also the tempo map's ticks and seconds. The
// songs come from an open collection (t.open), as the page has them.
//
//   node web/tests/timeline_check.js <build dir> <native tonvert> <tonvert-dump> <make_collection> <make_demo>
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Checks, byteDifference } from './harness.js';

const [buildDir, tonvert, tonvertDump, makeCollection, makeDemo] = process.argv.slice(2).map((p) => resolve(p));
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { loadTonvert } = await import(pathToFileURL(resolve(buildDir, 'node/tonvert.mjs')).href);
const { Meter, TempoMap, durationOf, markKinds, octaveShiftLabel, partTypes, pitchName } =
  await import(pathToFileURL(resolve(buildDir, 'node/timeline.js')).href);
const t = await loadTonvert();
const checks = new Checks();

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const demo = {
  msc: new Uint8Array(readFileSync(join(root, 'examples/demo.msc'))),
  vce: new Uint8Array(readFileSync(join(root, 'examples/demo.vce'))),
};
const work = mkdtempSync(join(tmpdir(), 'tonvert-timeline-check-'));

// Writes the files as <name>.msc, .vce and .vct (each when given) into a
// fresh directory and runs `program args...` there; returns the directory.
function inDirectory(files, run) {
  const directory = mkdtempSync(join(work, 'run-'));
  for (const ext of ['msc', 'vce', 'vct']) {
    if (files[ext]) writeFileSync(join(directory, `tune.${ext}`), files[ext]);
  }
  return run(directory);
}

// The MIDI files `tonvert --midi tune.msc` writes, by song number.
function nativeMidiFiles(files) {
  return inDirectory(files, (directory) => {
    const run = spawnSync(tonvert, ['--midi', 'tune.msc'], { cwd: directory, maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    const out = join(directory, 'tune');
    const midi = new Map();
    if (!existsSync(out)) return midi;
    for (const name of readdirSync(out, { encoding: 'buffer' })) {
      const text = latin1(name);
      if (text.endsWith('.mid')) midi.set(parseInt(text, 10), new Uint8Array(readFileSync(join(out, text))));
    }
    return midi;
  });
}

// `tonvert-dump --timeline tune.msc`: every song's lines.
function nativeListing(files) {
  return inDirectory(files, (directory) => {
    const run = spawnSync(tonvertDump, ['--timeline', 'tune.msc'], { cwd: directory, maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    return latin1(run.stdout);
  });
}

function songCount(msc) {
  return msc.length >= 8 ? (msc[6] | (msc[7] << 8)) << 16 >> 16 : 0;
}

// Every song's MIDI file of an open collection against the native ones:
// as many songs, the same bytes; null when all are equal. `session`: the
// collection already open with the files' voice table (by default it is
// opened here).
function midiDifference(files, wantedCount, session = null) {
  const native = nativeMidiFiles(files);
  if (wantedCount !== undefined && native.size !== wantedCount) return `the native run wrote ${native.size} MIDI files`;
  const s = session ?? t.open(files);
  try {
    if (s.songs.length !== native.size) return `${s.songs.length} songs, the native run wrote ${native.size} MIDI files`;
    for (let i = 0; i < s.songs.length; ++i) {
      const number = s.songs[i].number;
      if (!native.has(number)) return `song ${number}: no native MIDI file`;
      const diff = byteDifference(`song ${number}`, s.midi(i), native.get(number));
      if (diff) return diff;
      if (!(s.timelineData(i) instanceof Int32Array)) return `song ${number}: no timeline rows`;
    }
    return null;
  } finally {
    if (!session) s.close();
  }
}

// --- the decoded timeline listed as tonvert-dump lists it

const names = t.names();

function markText(mark) {
  switch (mark.kind) {
    case 'key': return `key ${names.keyNames[mark.value2 ? 'minor' : 'major'][mark.value]} ${mark.value2 ? 'minor' : 'major'}`;
    case 'time': return `time ${mark.value}/${mark.value2}`;
    case 'voice': return `voice ${mark.value + 1}`;
    case 'outOfRange': return `outside the MIDI range: ${mark.value}`;
    case 'cut': return 'cut: the timeline stops here';
    case 'lfoOn': return 'LFO on';
    case 'lfoOff': return 'LFO off';
    case 'portamento': return 'portamento';
    case 'octaveShift': return `octave shift ${octaveShiftLabel(mark.value)}`;
    case 'noteShiftOn': return 'note shift k+20';
    case 'noteShiftOff': return 'note shift k-20';
    default: return `? ${mark.kind}`;
  }
}

function quoted(title) {
  let text = '"';
  for (const byte of title) {
    if (byte === 0x22 || byte === 0x5c) text += `\\${String.fromCharCode(byte)}`;
    else if (byte < 0x20 || byte === 0x7f) text += `\\x${byte.toString(16).padStart(2, '0')}`;
    else text += String.fromCharCode(byte);
  }
  return `${text}"`;
}

function listing(timeline, song) {
  const notes = timeline.parts.reduce((n, part) => n + part.notes.length, 0);
  const parts = timeline.parts.length;
  let out = `# song ${song} ${quoted(timeline.title)}: ${parts} ${parts === 1 ? 'part' : 'parts'}, `
    + `${notes} ${notes === 1 ? 'note' : 'notes'}, ${timeline.end} ticks${timeline.cut ? ', cut' : ''}\n`;
  const at = (meter, tick) => {
    const { bar, beat, ticks } = meter.position(tick);
    return `${bar}:${beat}${ticks ? `+${ticks}` : ''} ${tick}`;
  };
  const first = new Meter(timeline);
  for (const change of timeline.tempos) out += `${song} - ${at(first, change.tick)} * tempo ${change.tempo}\n`;
  for (const part of timeline.parts) {
    // Bars and beats by this part's own time signatures.
    const meter = new Meter({ parts: [part] });
    let m = 0;
    let n = 0;
    while (m < part.marks.length || n < part.notes.length) {
      const mark = part.marks[m];
      const note = part.notes[n];
      if (mark && (!note || mark.tick <= note.start)) {
        out += `${song} ${part.letter} ${at(meter, mark.tick)} * ${markText(mark)}\n`;
        ++m;
      } else {
        out += `${song} ${part.letter} ${at(meter, note.start)} ${pitchName(note.pitch)} ${note.length} `
          + `${note.sounding} ${note.velocity} ${note.voice < 0 ? '-' : note.voice + 1}${note.chord ? ' chord' : ''}\n`;
        ++n;
      }
    }
  }
  return out;
}

function listingDifference(files) {
  const native = nativeListing(files);
  let ours = '';
  const s = t.open(files);
  for (let i = 0; i < s.songs.length; ++i) ours += listing(s.timeline(i), s.songs[i].number);
  s.close();
  if (ours === native) return null;
  const a = ours.split('\n');
  const b = native.split('\n');
  let line = 0;
  while (a[line] === b[line]) ++line;
  return `line ${line + 1}: ${JSON.stringify(a[line])}, tonvert-dump: ${JSON.stringify(b[line])}`;
}

const offsets = bytes('6,@6,O-1,V+20\r\n2,@2,O+3\r\n1,@1,V-90\r\n4,@4,O+9\r\n');

// The page's own copies of the converter's names: mark kinds and part types
// by their codes, and the octave shift labels of every shift.
await checks.check('the page\'s names of marks, part types and octave shifts are the converter\'s', () => {
  const problems = [];
  if (JSON.stringify(markKinds) !== JSON.stringify(names.markKinds)) problems.push(`markKinds ${markKinds}, the converter's ${names.markKinds}`);
  if (JSON.stringify(partTypes) !== JSON.stringify(names.partTypes)) problems.push(`partTypes ${partTypes}, the converter's ${names.partTypes}`);
  for (let shift = -128; shift <= 127; ++shift) {
    const label = names.octaveShiftLabels[shift + 128];
    if (octaveShiftLabel(shift) !== label) problems.push(`octave shift ${shift}: ${octaveShiftLabel(shift)}, the converter's ${label}`);
  }
  return problems.slice(0, 10).join('\n') || null;
});

try {
  await checks.check('demo: every song\'s MIDI file is tonvert --midi\'s, without and with a voice table file, and after the table changes under the open collection', () => {
    const s = t.open(demo);
    try {
      const before = midiDifference(demo, 4, s);
      s.result();
      s.setVoiceTable(offsets);
      return before ?? midiDifference({ ...demo, vct: offsets }, 4, s) ?? midiDifference({ ...demo, vct: offsets }, 4);
    } finally {
      s.close();
    }
  });

  await checks.check('demo: the timelines list as tonvert-dump --timeline lists them, with and without offsets', () =>
    listingDifference(demo) ?? listingDifference({ ...demo, vct: offsets }));

  await checks.check('markers.txt: a time signature in mid-bar, tempo changes, LFO, portamento, shifts, PSG, NOISE and a cut timeline list as tonvert-dump lists them', () => {
    const base = join(work, 'markers');
    const made = spawnSync(makeDemo, [join(root, 'web/tests/fixtures/markers.txt'), base]);
    if (made.status !== 0) return `make_demo: ${made.stderr}`;
    const files = { msc: new Uint8Array(readFileSync(`${base}.msc`)), vce: new Uint8Array(readFileSync(`${base}.vce`)) };
    return listingDifference(files) ?? midiDifference(files, 2);
  });

  await checks.check('a song is there exactly where tonvert writes one: cut, broken and missing files', () => {
    const problems = [];
    const badSize = demo.msc.slice();
    badSize[16 + 566] = 3;  // song 2's record size below its head
    badSize[16 + 566 + 1] = 0;
    const cases = [
      ...[10, 16, 40, 566, 600, 1200, demo.msc.length - 1].map((cut) => [`cut at ${cut}`, { ...demo, msc: demo.msc.slice(0, cut) }]),
      ['a bad record size in song 2', { ...demo, msc: badSize }],
      ['not a music file', { msc: demo.vce, vce: demo.vce }],
      ['an empty voice bank', { msc: demo.msc, vce: new Uint8Array(0) }],
    ];
    for (const [what, files] of cases) {
      const diff = midiDifference(files);
      if (diff) problems.push(`${what}: ${diff}`);
    }
    for (const [what, files] of [['no music file', { msc: null, vce: demo.vce }], ['no voice bank', { msc: demo.msc, vce: null }]]) {
      const s = t.open(files);
      if (s.songs.length !== 0) problems.push(`${what}: ${s.songs.length} songs`);
      s.close();
    }
    // A song index that names no song is refused.
    const s = t.open(demo);
    for (const index of [4, -1, 1.5]) {
      for (const call of ['midi', 'timelineData']) {
        try {
          s[call](index);
          problems.push(`${call}(${index}) answered`);
        } catch (error) {
          if (!(error instanceof RangeError)) problems.push(`${call}(${index}): ${error}`);
        }
      }
    }
    s.close();
    return problems.join('\n') || null;
  });

  const collection = (songs, seed) => {
    const base = join(work, `c${songs}-${seed}`);
    const made = spawnSync(makeCollection, [base, String(songs), String(seed)]);
    if (made.status !== 0) throw new Error(`make_collection: ${made.stderr}`);
    const read = (ext) => new Uint8Array(readFileSync(`${base}.${ext}`));
    return { msc: read('msc'), vce: read('vce'), vct: read('vct') };
  };
  await checks.check('generated, 300 songs (seed 19): every MIDI file is tonvert --midi\'s', () =>
    midiDifference(collection(300, 19), 300));
  await checks.check('generated, 40 songs (seed 5): the timelines list as tonvert-dump lists them', () =>
    listingDifference(collection(40, 5)));

  // Where the notes stand in the MML file, as the module gives them with
  // each timeline: every written note's text is the text of one note or
  // rest, one after the other, each in its bar; the pieces tile each part
  // in time, and name written notes. The file is the one `mml(i)` gives.
  const note = /^(t120)?(o-?\d+|[<>])?(Q\d+)?(r|[a-g][+*-]?(0[a-g][+*-]?){0,2})(%\d+|\d*\.{0,3})&?$/;
  // With faithful, a note's text may start with what the note needs again
  // where a pass departs from the file order: a "&", a volume, tempo or
  // voice command, its Q.
  const faithfulNote = /^(&|v\d+ |t\d+ ?|@[^ /]*( q\d+)?(\/\* [^*]* \*\/)? |o-?\d+|[<>]|Q\d+)*(r|[a-g][+*-]?(0[a-g][+*-]?){0,2})(%\d+|\d*\.{0,3})&?$/;
  const positionProblems = (files, table = null, faithful = false) => {
    const s = t.open({ ...files, vct: table, faithful });
    const noteText = faithful ? faithfulNote : note;
    const problems = [];
    for (let i = 0; i < s.songs.length && problems.length < 5; ++i) {
      s.render(i);
      const mml = latin1(s.mml(i));
      const timeline = s.timeline(i);
      if (!timeline.mml || timeline.mml.parts.length !== timeline.parts.length) {
        problems.push(`song ${i + 1}: no positions`);
        continue;
      }
      timeline.mml.parts.forEach((where, p) => {
        let end = 0;
        for (let w = 0; w < where.written.length / 3; ++w) {
          const [start, stop, bar] = [where.written[3 * w], where.written[3 * w + 1], where.written[3 * w + 2]];
          const text = mml.slice(start, stop);
          if (start < end || !noteText.test(text) || where.bars[2 * bar] > start || where.bars[2 * bar + 1] < stop) {
            problems.push(`song ${i + 1} part ${p + 1} note ${w}: ${JSON.stringify(text)} at ${start}`);
            return;
          }
          end = stop;
        }
        let tick = 0;
        for (let k = 0; k < where.pieces.length; k += 3) {
          if (where.pieces[k] !== tick || where.pieces[k + 2] >= where.written.length / 3) {
            problems.push(`song ${i + 1} part ${p + 1} piece ${k / 3}: at ${where.pieces[k]}, not ${tick}`);
            return;
          }
          tick += where.pieces[k + 1];
        }
      });
    }
    s.close();
    return problems.join('\n') || null;
  };
  await checks.check('the MML positions: each note\'s text in the MML file, in order and in its bar; the pieces tile each part (demo, with offsets, 40 generated songs)', () =>
    positionProblems(demo) ?? positionProblems(demo, bytes('2,@2,O+1,V-3\r\n6,@6 q3,O-2\r\n'))
      ?? positionProblems(collection(40, 5), collection(40, 5).vct));
  await checks.check('the MML positions in a faithful session: the same of its MML file (demo, 40 generated songs)', () =>
    positionProblems(demo, null, true) ?? positionProblems(collection(40, 5), collection(40, 5).vct, true));

  await checks.check('the tempo map: ticks to seconds and back across tempo changes', () => {
    const map = new TempoMap([{ tick: 0, tempo: 120 }, { tick: 96, tempo: 60 }, { tick: 96, tempo: 240 }, { tick: 192, tempo: 30 }]);
    const cases = [
      // [tick, seconds]: 120 before tick 96 (a quarter is 0.5 s), 240 from 96
      // (the later change at one tick wins), 30 from 192.
      [0, 0], [48, 0.5], [96, 1], [144, 1.25], [192, 1.5], [240, 3.5],
    ];
    const wrong = cases.filter(([tick, seconds]) =>
      Math.abs(map.seconds(tick) - seconds) > 1e-9 || Math.abs(map.tick(seconds) - tick) > 1e-6);
    if (wrong.length) return `wrong at ${JSON.stringify(wrong)}`;
    const none = new TempoMap([]);
    if (none.seconds(48 * 120) !== 60) return `no tempo: ${none.seconds(48 * 120)} s for 120 quarters`;
    const s = t.open(demo);
    const seconds = durationOf(s.timeline(2));
    s.close();
    // Harbour Jig: 5760 ticks at 168.
    return Math.abs(seconds - 5760 / 48 * 60 / 168) < 1e-9 ? null : `Harbour Jig lasts ${seconds} s`;
  });
} finally {
  rmSync(work, { recursive: true, force: true });
}
checks.finish();
