// The song list: one compact row per song (number, title, parts, warnings),
// searchable by number, title or warning, and filtered by a voice on
// request. Only the rows in view are in the document, so a collection of
// thousands of songs costs no more than a screenful. The list is a listbox:
// one tab stop; the arrow keys, Page Up and Down, Home and End choose a song,
// Enter opens its panel.

const overscan = 8;

export class SongList {
  constructor({ listbox, search, summary, voiceFilter, onSelect, onOpen }) {
    this.listbox = listbox;
    this.search = search;
    this.summary = summary;
    this.voiceFilterBox = voiceFilter;
    this.onSelect = onSelect;
    this.onOpen = onOpen;
    this.songs = [];
    this.shown = [];         // indices of the songs that match, in order
    this.selected = -1;
    this.query = '';
    this.voice = null;       // a voice number the list is filtered by
    this.rowHeight = 0;
    this.rows = new Map();   // index → row element in the document
    this.spacer = document.createElement('div');
    this.spacer.className = 'spacer';
    this.listbox.replaceChildren(this.spacer);
    this.framePending = false;

    listbox.addEventListener('scroll', () => this.#schedule());
    listbox.addEventListener('keydown', (event) => this.#key(event));
    listbox.addEventListener('click', (event) => {
      const row = event.target.closest('[role="option"]');
      if (row) this.select(Number(row.dataset.index));
    });
    listbox.addEventListener('dblclick', (event) => {
      if (event.target.closest('[role="option"]')) this.onOpen();
    });
    search.addEventListener('input', () => {
      this.query = search.value.trim().toLowerCase();
      this.#filter();
    });
    new ResizeObserver(() => this.#schedule()).observe(listbox);
  }

  // songs: [{number, title (text), parts, cut, warnings (or null while not
  // converted), voices (or null)}].
  setSongs(songs) {
    this.songs = songs;
    this.selected = songs.length > 0 ? 0 : -1;
    this.voice = null;
    this.#filter();
  }

  // Songs whose warnings or voices became known or changed (indices).
  updated(indices) {
    if (this.query || this.voice !== null) {
      this.#filter();
      return;
    }
    for (const index of indices) {
      const row = this.rows.get(index);
      if (!row) continue;
      const fresh = this.#row(index);
      fresh.style.top = row.style.top;
      for (const name of ['aria-posinset', 'aria-setsize']) fresh.setAttribute(name, row.getAttribute(name));
      row.replaceWith(fresh);
      this.rows.set(index, fresh);
    }
  }

  // Shows only the songs that select voice n (null: all).
  setVoiceFilter(n, label = '') {
    this.voice = n;
    this.voiceFilterBox.hidden = n === null;
    if (n !== null) this.voiceFilterBox.querySelector('.label').textContent = label;
    this.#filter();
  }

  select(index, { scroll = true } = {}) {
    if (index < 0 || index >= this.songs.length) return;
    this.selected = index;
    if (scroll) this.#scrollTo(index);
    this.#render(true);
    this.onSelect(index);
  }

  focus() {
    this.listbox.focus();
  }

  #matches(song) {
    if (this.voice !== null && !(song.voices ?? []).includes(this.voice)) return false;
    if (!this.query) return true;
    const q = this.query;
    if (/^\d+$/.test(q) && song.number === Number(q)) return true;
    if (song.title.toLowerCase().includes(q)) return true;
    if (song.cut && 'cut short'.includes(q)) return true;
    const warnings = song.warnings ?? [];
    if (warnings.length > 0 && 'warnings'.startsWith(q)) return true;
    return warnings.some((w) => w.whatText.toLowerCase().includes(q));
  }

  #filter() {
    this.shown = [];
    for (let i = 0; i < this.songs.length; ++i) if (this.#matches(this.songs[i])) this.shown.push(i);
    const total = this.songs.length;
    this.summary.textContent = this.shown.length === total
      ? `${total} song${total === 1 ? '' : 's'}`
      : `${this.shown.length} of ${total} songs match`;
    this.listbox.setAttribute('aria-label', `Songs, ${this.summary.textContent}`);
    this.#render(true);
  }

  #measure() {
    if (this.rowHeight > 0) return;
    const probe = this.#row(0);
    probe.style.visibility = 'hidden';
    this.spacer.append(probe);
    this.rowHeight = probe.getBoundingClientRect().height || 32;
    probe.remove();
  }

  #schedule() {
    if (this.framePending) return;
    this.framePending = true;
    requestAnimationFrame(() => {
      this.framePending = false;
      this.#render(false);
    });
  }

  #scrollTo(index) {
    const at = this.shown.indexOf(index);
    if (at < 0) return;
    this.#measure();
    const top = at * this.rowHeight;
    const bottom = top + this.rowHeight;
    if (top < this.listbox.scrollTop) this.listbox.scrollTop = top;
    else if (bottom > this.listbox.scrollTop + this.listbox.clientHeight) {
      this.listbox.scrollTop = bottom - this.listbox.clientHeight;
    }
  }

  // Puts the rows in view into the document; `all` redraws those already
  // there too.
  #render(all) {
    if (this.songs.length === 0) {
      this.spacer.style.height = '0';
      this.spacer.replaceChildren();
      this.rows.clear();
      this.listbox.removeAttribute('aria-activedescendant');
      return;
    }
    this.#measure();
    const height = this.rowHeight;
    this.spacer.style.height = `${this.shown.length * height}px`;
    // A short list takes no more room than its rows (where the layout lets
    // the list's height follow its content).
    this.listbox.style.maxHeight = `${Math.max(3, this.shown.length) * height + 2}px`;
    const first = Math.max(0, Math.floor(this.listbox.scrollTop / height) - overscan);
    const last = Math.min(this.shown.length, Math.ceil((this.listbox.scrollTop + this.listbox.clientHeight) / height) + overscan);
    const wanted = new Set(this.shown.slice(first, last));
    for (const [index, row] of this.rows) {
      if (!wanted.has(index) || all) {
        row.remove();
        this.rows.delete(index);
      }
    }
    for (let at = first; at < last; ++at) {
      const index = this.shown[at];
      if (this.rows.has(index)) continue;
      const row = this.#row(index);
      row.style.top = `${at * height}px`;
      row.setAttribute('aria-posinset', String(at + 1));
      row.setAttribute('aria-setsize', String(this.shown.length));
      this.spacer.append(row);
      this.rows.set(index, row);
    }
    if (this.rows.has(this.selected)) this.listbox.setAttribute('aria-activedescendant', `song-option-${this.selected}`);
    else this.listbox.removeAttribute('aria-activedescendant');
    this.none ??= Object.assign(document.createElement('p'), { className: 'none', textContent: 'No song matches.' });
    if (this.shown.length === 0) this.spacer.append(this.none);
    else this.none.remove();
  }

  #row(index) {
    const song = this.songs[index];
    const row = document.createElement('div');
    row.setAttribute('role', 'option');
    row.id = `song-option-${index}`;
    row.dataset.index = String(index);
    row.setAttribute('aria-selected', String(index === this.selected));
    const part = (className, text) => {
      const span = document.createElement('span');
      span.className = className;
      span.textContent = text;
      row.append(span);
    };
    part('number', String(song.number));
    part('title', song.title || '(no title)');
    const notes = [`${song.parts} part${song.parts === 1 ? '' : 's'}`];
    const warnings = (song.warnings ?? []).length;
    if (warnings > 0) notes.push(`${warnings} warning${warnings === 1 ? '' : 's'}`);
    if (song.cut) notes.push('cut short');
    part(warnings > 0 || song.cut ? 'notes warn' : 'notes', notes.join(', '));
    return row;
  }

  #key(event) {
    if (this.shown.length === 0) return;
    const at = Math.max(0, this.shown.indexOf(this.selected));
    const page = Math.max(1, Math.floor(this.listbox.clientHeight / (this.rowHeight || 32)) - 1);
    const moves = {
      ArrowDown: at + 1, ArrowUp: at - 1, PageDown: at + page, PageUp: at - page,
      Home: 0, End: this.shown.length - 1,
    };
    if (event.key === 'Enter') {
      event.preventDefault();
      this.onOpen();
      return;
    }
    if (!(event.key in moves)) return;
    event.preventDefault();
    const to = Math.max(0, Math.min(this.shown.length - 1, moves[event.key]));
    this.select(this.shown[to]);
  }
}
