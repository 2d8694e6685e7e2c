// The player's keyboard shortcuts: one table, which the player panel acts
// on and the page's help dialog lists. A key acts when no Ctrl, Alt or Meta
// is held, and not where it types or does something of its own: text and
// number fields; Space and Enter on buttons and links; Space in a list
// (which ticks a song); the arrows in sliders, lists and the regions they
// scroll (the roll, the MML file).

// [keys (as KeyboardEvent.key), the keys as the help shows them (each one
// that does it; keys pressed together as a list), what it does, the
// panel's action].
export const playerKeys = [
  [[' ', 'k'], ['Space', 'K'], 'Play or pause', 'togglePlay'],
  [['s'], ['S'], 'Stop: back to the start (or to A)', 'stop'],
  [['ArrowLeft'], ['←'], '5 seconds back', 'back'],
  [['ArrowRight'], ['→'], '5 seconds on', 'forward'],
  [['p'], ['P'], 'The previous song', 'previous'],
  [['n'], ['N'], 'The next song', 'next'],
  [['N'], [['Shift', 'N']], 'Play all: go on with the next song (on or off)', 'togglePlayAll'],
  [['l'], ['L'], 'Loop the song (on or off)', 'toggleLoop'],
  [['a'], ['A'], 'Loop from the playhead (A)', 'setA'],
  [['b'], ['B'], 'Loop to the playhead (B)', 'setB'],
  [['c'], ['C'], 'Clear the A–B loop', 'clearLoop'],
  [['['], ['['], 'Slower: tempo −10 %', 'slower'],
  [[']'], [']'], 'Faster: tempo +10 %', 'faster'],
  [['\\'], ['\\'], 'The tempo as written (100 %)', 'tempoAsWritten'],
  [['-'], ['−'], 'Transpose down a semitone', 'transposeDown'],
  [['=', '+'], ['+'], 'Transpose up a semitone', 'transposeUp'],
  [['9'], ['9'], 'Softer', 'softer'],
  [['0'], ['0'], 'Louder', 'louder'],
  [['f'], ['F'], 'Follow the playhead in the roll and the MML file (on or off)', 'toggleFollow'],
  [['?'], ['?'], 'This list of keys', 'help'],
];

const byKey = new Map();
for (const [keys, , , action] of playerKeys) for (const key of keys) byKey.set(key, action);

const typing = 'textarea, select, [contenteditable=""], [contenteditable="true"]';
const pressing = 'button, a, summary';
const arrowing = 'input, [role="listbox"], [role="region"], [role="separator"], [role="tablist"], [role="tab"], details';

// The action a key press asks for, or null where the key is the target's
// own (or none).
export function playerAction(event) {
  if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return null;
  const action = byKey.get(event.key);
  if (!action) return null;
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return action;
  if (target.closest(typing)) return null;
  if (target.matches('input') && target.type !== 'range' && target.type !== 'checkbox' && target.type !== 'radio') return null;
  const space = event.key === ' ';
  const field = target.matches('input') && target.type !== 'range';
  if (space && (target.closest(pressing) || target.closest('[role="listbox"]') || field)) return null;
  if (event.key.startsWith('Arrow') && target.closest(arrowing)) return null;
  return action;
}
