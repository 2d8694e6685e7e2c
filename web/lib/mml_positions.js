// Where a song's notes, rests and bars stand in its MML file, and which of
// them plays when: the positions the converter gives with a song's timeline
// (decodeTimeline's `mml`), made by the same walk as the MML file, so that
// nothing here reads the MML text. Per part, as Uint32Arrays of rows:
//   written  text start, text end (byte offsets in the MML file), bar: each
//            note and rest in text order
//   bars     text start, text end: the stretches between bar separators
//            and line starts
//   pieces   tick, length, written: each note and rest as it plays, in
//            order of time (a note in a repeat plays more than once)

// The last row of `rows` (width words a row) whose first word is at most
// `value`, or -1.
function lastAtMost(rows, width, value) {
  let low = 0;
  let high = rows.length / width;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rows[middle * width] <= value) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

// The piece of `part` that plays at `tick`: its index, or -1 before the
// first and after the last.
export function pieceAt(part, tick) {
  const i = lastAtMost(part.pieces, 3, tick);
  if (i < 0) return -1;
  return tick < part.pieces[3 * i] + Math.max(1, part.pieces[3 * i + 1]) ? i : -1;
}

// The written note or rest of piece i.
export function writtenOfPiece(part, i) {
  return part.pieces[3 * i + 2];
}

// A written note or rest: {start, end, bar}.
export function writtenSpan(part, w) {
  return { start: part.written[3 * w], end: part.written[3 * w + 1], bar: part.written[3 * w + 2] };
}

// A bar: {start, end}.
export function barSpan(part, bar) {
  return { start: part.bars[2 * bar], end: part.bars[2 * bar + 1] };
}

export function writtenCount(part) {
  return part.written.length / 3;
}

// The tick at which written note or rest `w` first plays; a note that never
// plays (after the break of a repeat's last pass, say) gives the first tick
// of the next one that does. Null when none after it plays.
export function firstTickOf(part, w) {
  let best = null;
  for (let i = 0; i < part.pieces.length; i += 3) {
    const written = part.pieces[i + 2];
    if (written === w) return part.pieces[i];
    if (written > w && (best === null || written < best.written)) best = { written, tick: part.pieces[i] };
  }
  return best?.tick ?? null;
}

// The written note or rest of `part` whose text holds byte `offset`, or the
// last one before it; -1 when none is.
export function writtenAt(part, offset) {
  return lastAtMost(part.written, 3, offset);
}

// The part whose text holds byte `offset`: the last part whose first bar
// starts at or before it; -1 before the first part's music.
export function partAt(mml, offset) {
  let found = -1;
  mml.parts.forEach((part, p) => {
    if (part.bars.length > 0 && part.bars[0] <= offset) found = p;
  });
  return found;
}
