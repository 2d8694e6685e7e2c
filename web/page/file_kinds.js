// What a chosen file is. A name ending in .msc, .vce or .vct (any case)
// says it; a file with another name is the music file when its content
// starts as one does ("MSC" and a zero byte), and set aside otherwise: the
// voice bank and the voice table file have no mark of their own.
export const kinds = ['msc', 'vce', 'vct'];

function kindOfName(name) {
  const extension = name.toLowerCase().match(/\.([^.]*)$/)?.[1];
  return kinds.includes(extension) ? extension : null;
}

async function startsAsMusicFile(file) {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head.length === 4 && head[0] === 0x4d && head[1] === 0x53 && head[2] === 0x43 && head[3] === 0;
}

// Sorts the files of one pick: {chosen: {msc, vce, vct} (File or absent),
// notes}. Of two files of one kind the first is taken; notes say what was
// set aside and why: {kind: 'unknown', name} or {kind: 'twice', of, taken,
// others}.
export async function sortPick(files) {
  const found = { msc: [], vce: [], vct: [] };
  const notes = [];
  for (const file of files) {
    const kind = kindOfName(file.name) ?? ((await startsAsMusicFile(file)) ? 'msc' : null);
    if (kind) found[kind].push(file);
    else notes.push({ kind: 'unknown', name: file.name });
  }
  const chosen = {};
  for (const kind of kinds) {
    if (found[kind].length === 0) continue;
    chosen[kind] = found[kind][0];
    if (found[kind].length > 1) {
      notes.push({ kind: 'twice', of: kind, taken: found[kind][0].name, others: found[kind].slice(1).map((f) => f.name) });
    }
  }
  return { chosen, notes };
}

// The collection's name: the music file's name less its extension, as
// tonvert derives the other file names from it.
export function baseNameOf(fileName) {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName || 'tune';
}
