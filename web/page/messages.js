// What the page says about a conversion in plain words, beside the
// converter's own messages (which the console view keeps word for word).
// Every sentence comes from what the converter reports as data: why the run
// stopped, where the song record chain ends, which song is cut or damaged,
// each song's warnings by kind and part, the voice bank's voice count, the
// voice table file's skipped lines and offsets.
//
// A sentence is {tone, text}, and may have `parts`: its text in pieces,
// strings and places ({label, index, warning}: warning `warning` of song
// `index`), which the page shows as ways to the place.

const kindNames = { msc: 'music file', vce: 'voice bank', vct: 'voice table file' };


// "song 4", "songs 3 and 4", "songs 3 to 40", with the verb that goes with it.
function songsRange(first, last, [one, more]) {
  if (first >= last) return `song ${first} ${one}`;
  return `songs ${first} ${last === first + 1 ? 'and' : 'to'} ${last} ${more}`;
}

// Plain sentences for the choice of files: [{tone, text}].
export function fileNotes(notes) {
  return notes.map((note) => {
    if (note.kind === 'unknown') {
      return { tone: 'problem', text: `${note.name} is not used: its name does not end in .msc, .vce or .vct, `
        + 'and it does not begin as a music file does. Choose the music file (.msc), its voice bank (.vce) '
        + 'and, if you have one, its voice table file (.vct).' };
    }
    const others = note.others.join(', ');
    return { tone: 'problem', text: `More than one ${kindNames[note.of]} was chosen at once: ${note.taken} is used, `
      + `${others} ${note.others.length === 1 ? 'is' : 'are'} not. One collection is converted at a time; `
      + `choose ${note.others.length === 1 ? 'that file' : 'one of them'} alone to use it instead.` };
  });
}

// What each kind of warning is, in words for a musician.
const warningWords = {
  fixNatural: 'notes written as a natural against the key signature',
  skipLoopStart: 'loop starts left out, no loop end closing them',
  cutEvent: 'parts whose record ends inside an event',
  missingPartRecord: 'parts missing from their song\'s record',
  badPartRecordSize: 'part records of an impossible size',
  partRecordCut: 'parts cut off at the end of their song\'s record',
};

// Kinds of warning that say a song's record is not what a song's record is.
const damage = new Set(['missingPartRecord', 'badPartRecordSize']);

// The first song from which on the file is damaged: whose record gives a
// negative part count or part records that cannot be; null when none is.
export function firstDamagedSong(songs) {
  return songs.find((song) => song.parts < 0 || (song.warnings ?? []).some((w) => damage.has(w.kind))) ?? null;
}

function damageSentence(song, songs) {
  const why = song.parts < 0 ? `its record gives ${song.parts} parts`
    : 'the records of its parts have sizes that cannot be';
  const before = songs.findIndex((s) => s === song);
  const first = song.number <= 1 || before <= 0;
  return { tone: 'problem', text: `${first ? 'This music file is damaged from its first song on' : `This music file is damaged after song ${songs[before - 1].number}`}: `
    + `song ${song.number} is not what a song is (${why}), and neither, most likely, is anything after it. `
    + `${first ? '' : `Songs 1 to ${songs[before - 1].number} read as songs do. `}`
    + 'The converter still writes every song as it reads it, and so does this page; the list marks the damaged ones.' };
}

// Plain sentences about an opened collection and its run: [{tone, text}].
// tone: 'problem' (something is wrong with the files), 'info' (normal, but
// worth knowing).
export function runNotes({ files, baseName, info, songs, firstRun, converted, bankVoices = null }) {
  const out = [];
  const musicName = files.msc?.name ?? `${baseName}.msc`;
  if (!files.msc) {
    out.push({ tone: 'problem', text: 'Choose the music file (.msc) of the collection: there is nothing to convert without it.' });
    return out;
  }
  switch (info?.stopReason) {
    case 'no voice bank':
      out.push({ tone: 'problem', text: `The voice bank is missing. The converter needs the voice bank (${baseName}.vce) `
        + `that belongs to ${musicName}, even for songs that change no voice; choose it too.` });
      return out;
    case 'not a music file':
      out.push({ tone: 'problem', text: `${musicName} is not an OSTREL music file: a music file begins with the letters `
        + 'MSC and a zero byte, and this one does not. Nothing was converted.' });
      return out;
    case 'header cut':
      out.push({ tone: 'problem', text: `${musicName} ends inside the 16-byte header that every music file starts `
        + 'with, so it holds no songs. Nothing was converted.' });
      return out;
    default:
      break;
  }
  if (bankVoices === 0 && files.vce) {
    out.push({ tone: 'problem', text: `The voice bank ${files.vce.name} holds no voices, so no voice has a name: `
      + 'the voice table shows none, and a voice change writes "#" and the voice number in its comment. '
      + 'The songs convert all the same.' });
  }
  if (firstRun) {
    out.push({ tone: 'info', text: `No voice table file (${baseName}.vct) was chosen. That is normal the first time: `
      + 'the converter then writes one, with a line for each voice the songs use, and the voice table below is '
      + 'what it writes. Fill in the MML texts there and the songs follow at once.' });
  }
  const damaged = firstDamagedSong(songs);
  if (damaged) out.push(damageSentence(damaged, songs));
  if (info?.chainEnd) {
    const { fault, song } = info.chainEnd;
    const last = info.declaredSongs;
    const record = `record of song ${song} has an impossible size, so the converter stops there: `
      + `${songsRange(song, last, ['is', 'are'])} not converted.`;
    out.push({ tone: 'problem', text: fault === 'missing'
      ? `The music file ends early: its header counts ${last} songs, but the file ends before song ${song}, `
        + `so ${songsRange(song, last, ['is', 'are'])} missing.`
      : song > 1 && !damaged ? `This music file is damaged after song ${song - 1}: the ${record}` : `The ${record}` });
  }
  for (const song of songs) {
    if (song.cut) {
      out.push({ tone: 'problem', text: `Song ${song.number} is cut short: the file ends inside it, `
        + 'so its last part is incomplete or missing.' });
    }
  }
  // Songs whose files the page saves under another name than their title:
  // a character that Windows or a browser refuses, or bytes that are no
  // code page 932 text.
  const renamed = songs.filter((song) => song.saved?.changed);
  if (renamed.length > 0) {
    const shown = renamed.slice(0, 5).map((song) => `song ${song.number} as "${song.saved.name}"`).join(', ');
    out.push({ tone: 'info', text: `${renamed.length} song${renamed.length === 1 ? '\'s files are' : 's\' files are'} `
      + `saved under a name that differs from the title: ${shown}${renamed.length > 5 ? ', …' : ''}. `
      + 'Characters that Windows or a browser refuses in a file name become _, and bytes that are no Japanese text '
      + 'are written %NN; the zip and the single downloads use the same names.' });
  }
  if (converted) {
    // Per kind of warning: how many, and where the first few are, each a
    // way to its place.
    const kinds = new Map();
    let withWarnings = 0;
    songs.forEach((song, index) => {
      const warnings = song.warnings ?? [];
      if (!warnings.some((w) => w.part > 0)) return;
      withWarnings += 1;
      warnings.forEach((warning, w) => {
        if (warning.part <= 0) return;
        const kind = kinds.get(warning.whatText) ?? { words: warningWords[warning.kind], count: 0, places: [] };
        kind.count += 1;
        const label = `song ${song.number} part ${warning.part}`;
        if (kind.places.length < 3 && !kind.places.some((p) => p.label === label)) kind.places.push({ label, index, warning: w });
        kinds.set(warning.whatText, kind);
      });
    });
    if (withWarnings > 0) {
      const parts = [`${withWarnings} song${withWarnings === 1 ? ' has' : 's have'} warnings: `];
      [...kinds].forEach(([what, { words, count, places }], k) => {
        if (k > 0) parts.push('; ');
        parts.push(`${count} × ${words ?? what} ("${what}": `);
        places.forEach((place, i) => parts.push(...(i > 0 ? [', '] : []), place));
        parts.push(`${count > places.length ? ', …' : ''})`);
      });
      parts.push('. The converter wrote every song all the same. Choose a place to see it in the roll and the MML file; '
        + 'type a warning\'s word into the song search to list its songs.');
      out.push({ tone: 'info', text: parts.map((p) => (typeof p === 'string' ? p : p.label)).join(''), parts });
    }
  }
  return out;
}

// Plain sentences about the voice table file: its check (skipped lines, and
// offsets the converter does not read as they are written; `unread` counts
// the lines with those).
export function tableNotes({ vctName, check, unread = 0 }) {
  if (!check) return [];
  const out = [];
  const skipped = check.lines.filter((line) => line.skipped).length;
  if (skipped > 0) {
    out.push({ tone: 'problem', text: `The converter passes over ${skipped} of the ${check.lines.length} lines of `
      + `${vctName}. The check of that file, under the voice table, says why for each line.` });
  }
  if (unread > 0) {
    out.push({ tone: 'problem', text: `${unread} line${unread === 1 ? '' : 's'} of ${vctName} give${unread === 1 ? 's' : ''} `
      + 'an octave or volume offset that the converter does not read as it is written (out of range, or not a number). '
      + 'The check of that file, under the voice table, marks each with the value the converter uses.' });
  }
  return out;
}

// What a warning of a song means, in a sentence that names its part; by its
// kind, as the converter names it.
export function explainWarning(warning) {
  const part = `Part ${warning.part}`;
  switch (warning.kind) {
    case 'fixNatural':
      return `${part}: a note carries a flat on a letter that the key signature sharpens, or a sharp on one `
        + 'it flattens. The MML writes that note with a natural (*) instead; check it against the score.';
    case 'skipLoopStart':
      return `${part}: a loop start has no loop end that closes it, so its "[" is left out of the MML. `
        + 'A loop end after it is still written.';
    case 'cutEvent':
      return `${part}: the part's record ends inside an event. That event and anything after it are not written.`;
    case 'missingPartRecord':
      return `${part}: the song counts more parts than its record holds. This part and the ones after it are missing.`;
    case 'badPartRecordSize':
      return `${part}: the part's record has an impossible size. This part and the ones after it are not written.`;
    case 'partRecordCut':
      return `${part}: the part runs past the end of its song's record and is cut there.`;
    case 'songRecordCut':
      return 'The file ends inside this song, so it is cut short: its last part is incomplete or missing.';
    default:
      return warning.part > 0 ? `${part}: a warning of the converter (see its line).` : 'A message of the converter (see its line).';
  }
}
