// Which songs the song list shows: those that select the voice it is
// filtered by (if any) and match the search, by number, title or warning
// text ("fix natural", "warnings", "cut").

// query: lower case, trimmed; voice: a voice number or null.
export function songMatches(song, query, voice) {
  if (voice !== null && !(song.voices ?? []).includes(voice)) return false;
  if (!query) return true;
  if (/^\d+$/.test(query) && song.number === Number(query)) return true;
  if (song.title.toLowerCase().includes(query)) return true;
  if (song.cut && 'cut short'.includes(query)) return true;
  const warnings = song.warnings ?? [];
  if (warnings.length > 0 && 'warnings'.startsWith(query)) return true;
  return warnings.some((w) => w.whatText.toLowerCase().includes(query));
}
