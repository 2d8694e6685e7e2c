// The WebAssembly converter against the native tonvert, byte for byte: MML
// file names and bytes in song order, the written voice table file, the
// console and the status; on the demo collection, on generated collections
// and on broken inputs; each both as one conversion (convert) and song by
// song (open). The song-by-song session after a series of voice table
// changes against a whole conversion with the last table, and what each
// change made stale; what it says of each song; the voice table check
// against tonvert-dump's listing. With --faithful, the MML files and each
// song's MIDI file against tonvert --faithful (--midi). Also the voice
// table helpers the page's editor uses, and the names the page gives songs'
// files against the names of tonvert --title-encoding=cp932
// (tests/title_names.tsv, and every title of one and two bytes through
// tonvert-dump).
//
//   node web/tests/node_check.js <build dir> <native tonvert> <make_collection> <tonvert-dump>
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Checks, byteDifference } from './harness.js';
import { runNative } from './native_run.js';

const [buildDir, tonvert, makeCollection, tonvertDump] = process.argv.slice(2).map((p) => resolve(p));
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { loadTonvert } = await import(pathToFileURL(resolve(buildDir, 'node/tonvert.mjs')).href);
const { optionValue, unreadOptions, writeVoiceTable } = await import(pathToFileURL(resolve(buildDir, 'node/voice_table_text.js')).href);
const { decodedTitle } = await import(pathToFileURL(resolve(buildDir, 'node/code_page_932.js')).href);
const { songFileName } = await import(pathToFileURL(resolve(buildDir, 'node/file_names.js')).href);
const t = await loadTonvert();
const checks = new Checks();

const bytes = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const latin1 = (array) => Buffer.from(array).toString('latin1');
const demoMsc = new Uint8Array(readFileSync(join(root, 'examples/demo.msc')));
const demoVce = new Uint8Array(readFileSync(join(root, 'examples/demo.vce')));

// Every difference between the two runs, or null.
function runDifference(wasm, native) {
  const problems = [];
  if (wasm.status !== native.status) problems.push(`status ${wasm.status}, native ${native.status}`);
  const consoleDiff = byteDifference('console', wasm.console, native.console);
  if (consoleDiff) problems.push(consoleDiff);
  const names = (run) => run.files.map((f) => latin1(f.name)).join(' | ');
  if (names(wasm) !== names(native)) {
    problems.push(`MML files: ${names(wasm).slice(0, 300)}\n  native: ${names(native).slice(0, 300)}`);
  } else {
    for (let i = 0; i < wasm.files.length; ++i) {
      const diff = byteDifference(latin1(wasm.files[i].name), wasm.files[i].bytes, native.files[i].bytes);
      if (diff) {
        problems.push(diff);
        break;
      }
    }
  }
  if ((wasm.vct === null) !== (native.vct === null)) {
    problems.push(`voice table file written: ${wasm.vct !== null}, native ${native.vct !== null}`);
  } else if (wasm.vct) {
    const diff = byteDifference('voice table file', wasm.vct, native.vct);
    if (diff) problems.push(diff);
  }
  return problems.length ? problems.join('\n') : null;
}

// The whole run of a session: every song rendered, then its result.
function sessionRun(input) {
  const session = t.open(input);
  try {
    return session.result();
  } finally {
    session.close();
  }
}

// Converts with both, in one conversion and song by song; `nativeName` is
// the base name the native run gets (the WebAssembly converter makes a file
// name of `name` itself).
async function compare(label, input, nativeName = input.name ?? 'tune') {
  await checks.check(label, () => {
    const native = runNative(tonvert, { ...input, name: nativeName });
    if (native.files.length === 0 && native.status === 0 && input.expectFiles) {
      return 'the native run wrote no MML file';
    }
    const whole = runDifference(t.convert(input), native);
    const bySong = runDifference(sessionRun(input), native);
    return whole || bySong ? [whole, bySong && `song by song: ${bySong}`].filter(Boolean).join('\n') : null;
  });
}

// --- the demo collection
const handTable = bytes(
  '1,@1 q7,O-1,V+2\r\n' +
  '2\t@22\tV-3\n' +
  '3,@3\r\n' +
  '# a line that is passed over\r\n' +
  '0,@99\n129,@99\n' +
  '2,@23,O+\r\n' +
  '7 ,  @7  spaced ,O2\n' +
  '8,@8,O9+++,V--\n');
await compare('demo, no voice table file', { msc: demoMsc, vce: demoVce, name: 'demo', expectFiles: true });
await compare('demo with a voice table file', { msc: demoMsc, vce: demoVce, vct: handTable, name: 'demo' });
await compare('demo with an empty voice table file', { msc: demoMsc, vce: demoVce, vct: new Uint8Array(0), name: 'demo' });
await checks.check('demo: the written voice table file read back gives the same MML', () => {
  const first = t.convert({ msc: demoMsc, vce: demoVce, name: 'demo' });
  const again = t.convert({ msc: demoMsc, vce: demoVce, vct: first.vct, name: 'demo' });
  if (first.files.length !== 4) return `${first.files.length} MML files, not 4`;
  const diff = first.files.map((f, i) => byteDifference(latin1(f.name), again.files[i].bytes, f.bytes)).find(Boolean);
  return diff ?? (again.console.length === 0 ? null : `console: ${latin1(again.console)}`);
});

// --- file names
await compare('default base name', { msc: demoMsc, vce: demoVce, name: undefined }, 'tune');
await compare('a base name with "/" and "."', { msc: demoMsc, vce: demoVce, name: 'old/songs.v2' }, 'old_songs.v2');
await compare('an empty base name', { msc: demoMsc, vce: demoVce, name: '' }, 'tune');
{
  // Song 1's title in code page 932 with a '/', song 2's bytes valid in no
  // code page; song records at 16 and 16 + 550.
  const msc = demoMsc.slice();
  const title = (at, text) => { msc.fill(0, at, at + 24); msc.set(text, at); };
  title(16 + 8, [0x82, 0xa0, 0x2f, 0x83, 0x5c, 0x41]);  // あ/ソA
  title(566 + 8, [0xff, 0x80, 0x81, 0x20, 0x5c]);
  await compare('titles in code page 932 and raw bytes', { msc, vce: demoVce, name: 'titles' });
}

// --- broken inputs
await compare('not a music file', { msc: demoVce, vce: demoVce, name: 'demo' });
await compare('an empty music file', { msc: new Uint8Array(0), vce: demoVce, name: 'demo' });
await compare('an empty voice bank', { msc: demoMsc, vce: new Uint8Array(0), name: 'demo' });
await compare('no voice bank', { msc: demoMsc, vce: null, name: 'demo' });
await compare('no music file', { msc: null, vce: demoVce, name: 'demo' });
await compare('a voice bank cut inside its records', { msc: demoMsc, vce: demoVce.slice(0, 100), name: 'demo' });
for (const cut of [10, 16, 30, 120, 566, 566 + 40, demoMsc.length - 1]) {
  await compare(`demo cut at ${cut} bytes`, { msc: demoMsc.slice(0, cut), vce: demoVce, name: 'demo' });
}
{
  const msc = demoMsc.slice();
  msc[16] = 3;  // song 1's record size below its head
  msc[17] = 0;
  await compare('a bad song record size', { msc, vce: demoVce, name: 'demo' });
}

// --- generated collections
const work = mkdtempSync(join(tmpdir(), 'tonvert-web-check-'));
function collection(songs, seed) {
  const base = join(work, `c${songs}-${seed}`);
  const made = spawnSync(makeCollection, [base, String(songs), String(seed)]);
  if (made.status !== 0) throw new Error(`make_collection: ${made.stderr}`);
  const read = (ext) => new Uint8Array(readFileSync(`${base}.${ext}`));
  return { msc: read('msc'), vce: read('vce'), vct: read('vct') };
}
try {
  for (const [songs, seed] of [[40, 7], [120, 0x5eed], [1000, 11]]) {
    const c = collection(songs, seed);
    await compare(`generated, ${songs} songs (seed ${seed}), with its voice table file`,
      { ...c, name: 'songs', expectFiles: true });
    await compare(`generated, ${songs} songs (seed ${seed}), no voice table file`,
      { msc: c.msc, vce: c.vce, name: 'songs' });
  }
  // --faithful: the MML whose repeats sound as written, as one conversion
  // and song by song, and each song's MIDI file.
  {
    const c = collection(120, 0xfa17);
    await compare('--faithful: generated, 120 songs, with its voice table file',
      { ...c, name: 'songs', faithful: true, options: ['--faithful'], expectFiles: true });
    await compare('--faithful: demo, no voice table file',
      { msc: demoMsc, vce: demoVce, name: 'demo', faithful: true, options: ['--faithful'] });
    await checks.check('--faithful: every song\'s MIDI file is tonvert --faithful --midi\'s; the switch back gives tonvert --midi\'s', () => {
      const midiFiles = (run) => run.files.filter((f) => latin1(f.name).endsWith('.mid'));
      const faithful = midiFiles(runNative(tonvert, { ...c, name: 'songs', midi: true, options: ['--faithful'] }));
      const standard = midiFiles(runNative(tonvert, { ...c, name: 'songs', midi: true }));
      const session = t.open({ ...c, name: 'songs', faithful: true });
      try {
        if (faithful.length !== session.songs.length) return `${faithful.length} MIDI files for ${session.songs.length} songs`;
        const differing = (files) => files.map((f, i) => byteDifference(latin1(f.name), session.midi(i), f.bytes)).find(Boolean);
        const first = differing(faithful);
        if (first) return first;
        session.render(0);
        const madeStale = session.setFaithful(false);
        if (madeStale !== 1) return `switching back made ${madeStale} songs stale, not the 1 rendered`;
        return differing(standard) ?? runDifference(session.result(), runNative(tonvert, { ...c, name: 'songs' }));
      } finally {
        session.close();
      }
    });
  }
  await checks.check('used voices: those the native run lists with a bank of 128 voices', () => {
    const c = collection(120, 3);
    const native = runNative(tonvert, { msc: c.msc, vce: c.vce, name: 'songs' });
    const listed = new Set(latin1(native.vct).split('\r\n').filter(Boolean).map((line) => parseInt(line, 10) - 1));
    const used = t.usedVoices(c.msc);
    const wrong = used.map((u, n) => (u !== listed.has(n) ? n : -1)).filter((n) => n >= 0);
    return wrong.length ? `voices ${wrong.join(', ')} differ` : null;
  });

  // Song by song after a series of voice table changes: each change makes
  // stale the songs that select a changed voice (every song for voice 1's
  // offsets), no other song is rendered again, and the files then equal a
  // whole conversion with the last table, and the native run's.
  await checks.check('song by song, a series of voice table changes: only the songs they touch, then a whole conversion\'s files', () => {
    const c = collection(120, 21);
    const session = t.open({ msc: c.msc, vce: c.vce, vct: c.vct, name: 'songs' });
    try {
      const voicesOf = session.songs.map((_, i) => session.render(i).voices);
      const lines = latin1(c.vct).split('\r\n').filter(Boolean);
      const withLine = (table, n, line) => [...table.filter((l) => parseInt(l, 10) !== n), line].join('\r\n');
      const used = [...new Set(voicesOf.flat())].sort((a, b) => a - b);
      const [a, b] = [used[1], used[used.length - 1]];
      let table = lines;
      const changes = [
        // [what, the table file (or null), voices changed, every song]
        [`voice ${a + 1}'s text`, () => withLine(table, a + 1, `${a + 1},@77 q5`), [a], false],
        [`voice ${b + 1}'s octave and volume`, () => withLine(table, b + 1, `${b + 1},@9,O-2,V+3`), [b], false],
        ['voice 1\'s octave', () => withLine(table, 1, '1,@1,O+1'), [0], true],
        [`voice ${a + 1} back, voice ${b + 1}'s text`, () => withLine(withLine(table, a + 1, lines.find((l) => parseInt(l, 10) === a + 1) ?? `${a + 1},@0`).split('\r\n'), b + 1, `${b + 1},@90,O-2,V+3`), [a, b], false],
        ['no voice table file', () => null, null, false],
      ];
      const problems = [];
      for (const [what, make, voices, every] of changes) {
        const file = make();
        const before = session.renders;
        const change = session.setVoiceTable(file === null ? null : bytes(file));
        const expected = voicesOf.map((v, i) => (every || (voices ?? change.voices).some((n) => v.includes(n)) ? i : -1))
          .filter((i) => i >= 0);
        const stale = session.songs.map((_, i) => (session.isStale(i) ? i : -1)).filter((i) => i >= 0);
        if (voices && JSON.stringify(change.voices) !== JSON.stringify(voices)) {
          problems.push(`${what}: changed voices ${change.voices}, wanted ${voices}`);
        }
        if (JSON.stringify(stale) !== JSON.stringify(expected)) {
          problems.push(`${what}: stale songs ${stale.length} (${stale.slice(0, 8)}…), wanted ${expected.length} (${expected.slice(0, 8)}…)`);
        }
        const run = session.result();
        if (session.renders - before !== expected.length) {
          problems.push(`${what}: ${session.renders - before} songs rendered, ${expected.length} stale`);
        }
        const whole = t.convert({ msc: c.msc, vce: c.vce, vct: file === null ? null : bytes(file), name: 'songs' });
        const diff = runDifference(run, whole);
        if (diff) problems.push(`${what}: ${diff}`);
        if (file !== null) table = file.split('\r\n');
      }
      const lastNative = runNative(tonvert, { msc: c.msc, vce: c.vce, name: 'songs' });
      const diff = runDifference(session.result(), lastNative);
      if (diff) problems.push(`against the native run: ${diff}`);
      return problems.join('\n') || null;
    } finally {
      session.close();
    }
  });
} finally {
  rmSync(work, { recursive: true, force: true });
}

// --- what the session says of a collection and of each song
{
  // A song whose notes raise the two music warnings: key of G major, an F
  // flat (fixed to a natural), and a guarded loop start that nothing closes.
  const events = [0x02, 0x07, 0x83, 0xa3, 0x0e, 0x40, 0x00, 0x00];
  const part = [4 + events.length, 0, 0x00, 0, ...events];
  const song = [32 + part.length, 0, 1, 0, 0, 0, 0, 0, ...Array.from('Warn', (ch) => ch.charCodeAt(0)), ...new Array(20).fill(0), ...part];
  const warningMsc = Uint8Array.from([0x4d, 0x53, 0x43, 0, 0, 0, 1, 0, ...new Array(8).fill(0), ...song]);
  const cases = [
    // [what, inputs, expected info, expected songs (number, title, parts, cut, warnings as "part:what")]
    ['the demo', { msc: demoMsc, vce: demoVce },
      { stopReason: '', declaredSongs: 4, songCount: 4, chainEnd: null },
      [[1, 'Morning Walk', 5, false, []], [2, 'Lantern Waltz', 3, false, []], [3, 'Harbour Jig', 4, false, []],
        [4, 'Evening Hymn', 4, false, []]]],
    ['the demo cut inside song 2', { msc: demoMsc.slice(0, 700), vce: demoVce },
      { stopReason: '', declaredSongs: 4, songCount: 2, chainEnd: { fault: 'missing', song: 3 } },
      [[1, 'Morning Walk', 5, false, []],
        [2, 'Lantern Waltz', 3, true, ['0:song record cut at the end of the file', '1:part record cut at the end of its song', '2:missing part record']]]],
    ['music warnings', { msc: warningMsc, vce: demoVce },
      { stopReason: '', declaredSongs: 1, songCount: 1, chainEnd: null },
      [[1, 'Warn', 1, false, ['1:fix natural', "1:skip '['"]]]],
    ['no voice bank', { msc: demoMsc, vce: null }, { stopReason: 'no voice bank', songCount: 0 }, []],
    ['not a music file', { msc: demoVce, vce: demoVce }, { stopReason: 'not a music file', songCount: 0 }, []],
    ['a header cut short', { msc: demoMsc.slice(0, 10), vce: demoVce }, { stopReason: 'header cut', songCount: 0 }, []],
  ];
  await checks.check('a session\'s account of the collection and of each song, and the song lines of the console', () => {
    const problems = [];
    for (const [what, input, info, songs] of cases) {
      const session = t.open({ ...input, name: 'demo' });
      try {
        const gotInfo = Object.fromEntries(Object.keys(info).map((key) => [key, session.info[key]]));
        if (JSON.stringify(gotInfo) !== JSON.stringify(info)) problems.push(`${what}: ${JSON.stringify(gotInfo)}`);
        const rendered = session.songs.map((_, i) => session.render(i));
        const got = session.songs.map((song, i) => [song.number, latin1(song.title), song.parts, song.cut,
          rendered[i].warnings.map((w) => `${w.part}:${latin1(w.what)}`)]);
        if (JSON.stringify(got) !== JSON.stringify(songs)) problems.push(`${what}: songs ${JSON.stringify(got)}`);
        // Each warning's kind names its words, as the converter's table has them.
        const words = new Map(t.names().warningKinds.map((kind) => [kind.name, kind.words]));
        for (const w of rendered.flatMap((r) => r.warnings)) {
          if (words.get(w.kind) !== latin1(w.what)) problems.push(`${what}: a warning of kind ${w.kind} says ${latin1(w.what)}`);
        }
        // The warnings' lines are the song's part of the run's console.
        const native = runNative(tonvert, { ...input, name: 'demo' });
        const lines = rendered.flatMap((r) => r.warnings.map((w) => `${latin1(w.line)}\n`)).join('');
        if (songs.length > 0 && !latin1(native.console).includes(lines)) problems.push(`${what}: lines ${JSON.stringify(lines)}`);
        const union = new Set(rendered.flatMap((r) => r.voices));
        const usedFlags = session.usedVoices();
        if (usedFlags.some((u, n) => u !== union.has(n))) problems.push(`${what}: used voices differ from the songs' voices`);
      } finally {
        session.close();
      }
    }
    return problems.join('\n') || null;
  });
}

await checks.check('a session refuses a song index that names no song', () => {
  const session = t.open({ msc: demoMsc, vce: demoVce });
  try {
    const refused = [];
    for (const index of [4, -1, 1.5, NaN, 2 ** 32]) {
      for (const call of ['render', 'mml', 'mmlView', 'isStale']) {
        try {
          session[call](index);
        } catch (error) {
          if (error instanceof RangeError) refused.push(`${call}(${index})`);
        }
      }
    }
    return refused.length === 20 ? null : `refused only ${refused.join(', ')}`;
  } finally {
    session.close();
  }
});

await checks.check('the content hash: the same for the same bytes, another for one byte changed, none without a music file', () => {
  const hash = (msc) => {
    const session = t.open({ msc, vce: demoVce });
    try {
      return session.info.hash;
    } finally {
      session.close();
    }
  };
  const changed = demoMsc.slice();
  changed[1000] ^= 1;
  const [a, b, c, none] = [hash(demoMsc), hash(demoMsc.slice()), hash(changed), hash(null)];
  return /^[0-9a-f]{16}$/.test(a) && a === b && a !== c && none === '' ? null : `${a} ${b} ${c} ${JSON.stringify(none)}`;
});

// --- the voice table check: tonvert-dump's listing, line by line
{
  const broken = bytes('1 @5 O-1\r\n0,@9\r\n200,@9\r\n4,,O+1\r\n6,@1,O-1,V--\r\n\r\n7\r\n2,@2 O-1\r\n6,@3\r\n');
  for (const [what, file, skipped] of [['a broken voice table file', broken, [true, true, true, false, false, true, true, false, false]],
    ['a voice table file with zero bytes, TABs and long lines', bytes(`3\t@3\0rest\n${'9,'.repeat(300)}\n5\t@5 ${'x'.repeat(400)}`), null]]) {
    await checks.check(`voice table check of ${what}: tonvert-dump's listing`, () => {
      const directory = mkdtempSync(join(tmpdir(), 'tonvert-web-dump-'));
      try {
        writeFileSync(join(directory, 'tune.vct'), file);
        const dump = spawnSync(tonvertDump, ['tune.vct'], { cwd: directory });
        const check = t.checkVoiceTable(file);
        const listing = latin1(check.summary) + check.lines.map((line) => latin1(line.listing)).join('');
        const diff = byteDifference('listing', bytes(listing), dump.stdout);
        if (diff) return diff;
        if (skipped && JSON.stringify(check.lines.map((line) => line.skipped)) !== JSON.stringify(skipped)) {
          return `skipped: ${check.lines.map((line) => line.skipped)}`;
        }
        const lines = check.lines.map((line) => latin1(line.line)).join('\n');
        return latin1(file).startsWith(lines) ? null : `lines: ${JSON.stringify(lines)}`;
      } finally {
        rmSync(directory, { recursive: true, force: true });
      }
    });
  }
}

// --- the editor's voice table: what it writes reads back to what it holds
await checks.check('voice names from the bank', () => {
  const { count, names } = t.voiceNames(demoVce);
  const shown = names.slice(0, 9).map((n) => (n ? latin1(n) : null));
  const expected = ['Grand Piano', 'Wooden Flute', 'Warm Strings', 'Finger Bass', 'Music Box',
    'Accordion', 'Church Organ', 'Nylon Guitar', null];
  return count === 8 && JSON.stringify(shown) === JSON.stringify(expected) ? null : `${count} ${shown}`;
});
await checks.check('the page reads an offset option as the converter does, and marks those not read as written', () => {
  // Spellings of the trial, the editor's, and noise.
  const spellings = ['+9999999', '-x', 'foo', '12', '9+++', '-9---', '-3', '+3', '--', '++', '-', '', '0', '9', '1-',
    '+-3', '-+3', '3-', '99', '-0', '+', '1x2', '+'.repeat(40000), '-'.repeat(33000)];
  let seed = 7;
  const pick = (text) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return text[seed % text.length];
  };
  for (let i = 0; i < 300; ++i) spellings.push(Array.from({ length: 1 + (i % 7) }, () => pick('+-0123456789xa')).join(''));
  const problems = [];
  for (const spelling of spellings) {
    const table = t.readVoiceTable(bytes(`1,@1,O${spelling},V${spelling}\r\n`));
    if (table[0].octave !== optionValue(spelling) || table[0].volume !== optionValue(spelling)) {
      problems.push(`${JSON.stringify(spelling.slice(0, 20))}: the converter reads ${table[0].octave}, the page ${optionValue(spelling)}`);
    }
  }
  const marked = (line) => unreadOptions(bytes(line)).map((o) => `${o.text}=${o.used}`).join(' ');
  const cases = [['1,@1,O+9999999,Vfoo', 'O+9999999=9 Vfoo=0'], ['2,@2,O-x', 'O-x=-1'], ['3,@3,V9+++,O--,V-9---,O0', ''],
    ['4,@4,O12', 'O12=2'], ['5,@5,o-3,v+2', ''], ['6\t@6\tO+1,\0O+99', ''], ['7,@7 O99', '']];
  for (const [line, wanted] of cases) if (marked(line) !== wanted) problems.push(`${line}: ${marked(line)}, wanted ${wanted}`);
  return problems.join('\n') || null;
});

await checks.check('voice table rows written by the editor read back the same', () => {
  const rows = [
    // [voice number, text, octave, volume, name, text read back]
    [0, '@12 q6', 0, 0, 'Piano', '@12 q6'],
    [1, '  spaced  text ', -1, 2, 'Oboe, 2', '  spaced  text '],
    [2, 'a,b\tc\r\nd\0e', 3, -3, 'O-1\tV+9', 'a b c  d e'],
    [3, '', -2, 0, null, '@0'],
    [4, 'V9', 9, -9, 'V9', 'V9'],
    [5, '@5', 10, -10, 'x', '@5'],
    [6, '@6', 99, -99, 'y', '@6'],
    [127, '\x82\xa0\xff', -20, 20, '\x81', '\x82\xa0\xff'],
  ];
  const file = writeVoiceTable(rows.map(([number, text, octave, volume, name]) => (
    { number, text: bytes(text), octave, volume, name: name === null ? null : bytes(name) })));
  const table = t.readVoiceTable(file);
  const problems = [];
  for (const [number, , octave, volume, , text] of rows) {
    const entry = table[number];
    const got = [entry.text && latin1(entry.text), entry.octave, entry.volume];
    if (JSON.stringify(got) !== JSON.stringify([text, octave, volume])) {
      problems.push(`voice ${number}: ${JSON.stringify(got)}, wanted ${JSON.stringify([text, octave, volume])}`);
    }
  }
  const others = table.filter((e, n) => !rows.some(([m]) => m === n) && e.text !== null);
  if (others.length) problems.push(`${others.length} other voices got a text`);
  return problems.join('\n') || null;
});

// --- titles as file names: the page and tonvert --title-encoding=cp932
{
  // A music file of songs with these titles and no parts.
  const musicFile = (titles) => {
    const msc = new Uint8Array(16 + 32 * titles.length);
    msc.set([0x4d, 0x53, 0x43, 0, 0, 0, titles.length & 0xff, titles.length >> 8]);
    titles.forEach((title, i) => {
      msc.set([32, 0], 16 + 32 * i);
      msc.set(title, 16 + 32 * i + 8);
    });
    return msc;
  };
  const utf8 = (text) => new Uint8Array(Buffer.from(text, 'utf8'));
  const number = (i) => String(i + 1).padStart(2, '0');
  const rows = readFileSync(join(root, 'tests/title_names.tsv'), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#'))
    .map((line) => {
      const [hex, cp932Name, pageName, what] = line.split('\t');
      return { title: Uint8Array.from(hex.split(' '), (h) => parseInt(h, 16)), cp932Name, pageName, what };
    });

  await checks.check(`the table of titles: the page's names and decoded titles (${rows.length} titles)`, () => {
    const problems = [];
    rows.forEach((row, i) => {
      const decoded = decodedTitle(row.title);
      const expected = row.cp932Name === '-' ? null : row.cp932Name;
      if ((decoded && decoded.replaceAll('/', '_')) !== expected) {
        problems.push(`${row.what}: decoded ${JSON.stringify(decoded)}, wanted ${JSON.stringify(expected)}`);
      }
      const mml = songFileName(i + 1, row.title);
      const midi = songFileName(i + 1, row.title, '.mid');
      if (mml.name !== `${number(i)} ${row.pageName}.mml` || midi.name !== `${number(i)} ${row.pageName}.mid`) {
        problems.push(`${row.what}: the page saves ${JSON.stringify([mml.name, midi.name])}`);
      }
      const changed = row.pageName !== (decoded ?? '');
      if (mml.changed !== changed) problems.push(`${row.what}: changed ${mml.changed}`);
    });
    return problems.join('\n') || null;
  });

  await checks.check('the table of titles: tonvert --title-encoding=cp932 names what the page names, but for what the page refuses', () => {
    const native = runNative(tonvert, { msc: musicFile(rows.map((row) => row.title)), vce: demoVce, name: 'titles',
      options: ['--title-encoding=cp932'] });
    if (native.status !== 0 || native.files.length !== rows.length) return `status ${native.status}, ${native.files.length} files`;
    const problems = [];
    rows.forEach((row, i) => {
      const decoded = decodedTitle(row.title);
      const title = decoded === null ? row.title : utf8(decoded);
      const name = new Uint8Array([...bytes(`${number(i)} `), ...title.map((b) => (b === 0x2f ? 0x5f : b)), ...bytes('.mml')]);
      if (byteDifference('name', native.files[i].name, name)) {
        problems.push(`${row.what}: tonvert names it ${JSON.stringify(latin1(native.files[i].name))}`);
      } else if (decoded !== null && songFileName(i + 1, row.title).name !==
          Buffer.from(native.files[i].name).toString('utf8').replace(/[\\:*?"<>|\p{Cc}]/gu, '_')) {
        problems.push(`${row.what}: the page saves ${songFileName(i + 1, row.title).name}`);
      }
    });
    return problems.join('\n') || null;
  });

  // Every title of one byte and of a byte from 0x80 on and another from
  // 0x40 on: the page's decoded text against tonvert-dump's with the
  // option, which decodes as tonvert does.
  await checks.check('every title of one and two bytes: the page decodes it as tonvert --title-encoding=cp932 does', () => {
    const titles = [];
    for (let a = 1; a < 0x100; ++a) titles.push([a]);
    for (let a = 0x80; a < 0x100; ++a) for (let b = 0x40; b < 0x100; ++b) titles.push([a, b]);
    const directory = mkdtempSync(join(tmpdir(), 'tonvert-web-titles-'));
    try {
      writeFileSync(join(directory, 'titles.msc'), musicFile(titles));
      const dump = spawnSync(tonvertDump, ['--title-encoding=cp932', 'titles.msc'], { cwd: directory, maxBuffer: 1 << 28 });
      if (dump.status !== 0) return `tonvert-dump: status ${dump.status} ${dump.stderr}`;
      const unquote = (text) => text.replace(/\\(x[0-9a-f]{2}|.)/g,
        (_, e) => (e.length === 3 ? String.fromCharCode(parseInt(e.slice(1), 16)) : e));
      const shown = [...Buffer.from(dump.stdout).toString('utf8').matchAll(
        /^song (\d+) at [0-9a-f]+: record size 32, 0 parts, title "(.*)"( \(does not decode: [0-9a-f ]+\))?$/gm)];
      if (shown.length !== titles.length) return `${shown.length} titles listed of ${titles.length}`;
      const problems = [];
      for (const [, n, text, notDecoded] of shown) {
        const title = titles[n - 1];
        const page = decodedTitle(Uint8Array.from(title));
        const program = notDecoded ? null : unquote(text);
        if (page !== program) {
          problems.push(`${title.map((b) => b.toString(16)).join(' ')}: page ${JSON.stringify(page)}, tonvert ${JSON.stringify(program)}`);
        }
      }
      return problems.length ? `${problems.length} titles differ:\n${problems.slice(0, 10).join('\n')}` : null;
    } finally {
      rmSync(directory, { recursive: true, force: true });
    }
  });
}

checks.finish();
