// The song list: one compact row per song (a tick for the zip, number,
// title, parts, warnings), the songs of the store's search. Only the rows
// in view are in the document, so a collection of thousands of songs costs
// no more than a screenful. The list is a listbox: one tab stop; the arrow
// keys, Page Up and Down, Home and End choose a song, Enter opens its
// panel, Space ticks it. A title cut short shows whole under the pointer
// and, while the list has the focus, for the chosen song; its row's tooltip
// has it too. Where the panes are tabs (a narrow screen), a tap on a song
// opens it.

const overscan = 8;

export class SongList {
  // tickedSummary: says how many songs are ticked; openOnClick(): whether a
  // click on a song opens it (the panes are tabs).
  constructor({ store, listbox, search, summary, tickedSummary, voiceFilter, onOpen, openOnClick = () => false }) {
    this.store = store;
    this.listbox = listbox;
    this.summary = summary;
    this.tickedSummary = tickedSummary;
    this.voiceFilterBox = voiceFilter;
    this.onOpen = onOpen;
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
      if (!row) return;
      const index = Number(row.dataset.index);
      if (event.target.closest('.tick')) {
        store.tick(index);
        return;
      }
      store.select(index);
      if (openOnClick()) this.onOpen();
    });
    listbox.addEventListener('mouseover', (event) => {
      const row = event.target.closest('[role="option"]');
      if (row) this.#markLong(row);
    });
    listbox.addEventListener('dblclick', (event) => {
      if (event.target.closest('[role="option"]')) this.onOpen();
    });
    search.addEventListener('input', () => store.setSearch(search.value));
    new ResizeObserver(() => this.#schedule()).observe(listbox);
    store.on('search', () => this.#showMatching());
    store.on('songs', ({ indices }) => this.#updated(indices));
    store.on('selected', (index) => {
      this.#scrollTo(index);
      this.#render(true);
    });
    store.on('ticked', ({ indices }) => {
      for (const index of indices) this.rows.get(index)?.setAttribute('aria-checked', String(store.ticked.has(index)));
      this.#showTicked();
    });
    store.on('collection', () => this.#showTicked());
  }

  get songs() {
    return this.store.songs;
  }

  get shown() {
    return this.store.matching;
  }

  get selected() {
    return this.store.selected;
  }

  // Songs whose warnings or voices became known or changed (indices): while
  // a search or a filter is on, the list was drawn anew already.
  #updated(indices) {
    const { query, voice } = this.store.search;
    if (query || voice !== null) return;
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

  focus() {
    this.listbox.focus();
  }

  #showTicked() {
    const count = this.store.ticked.size;
    this.tickedSummary.textContent = count ? `, ${count} ticked for the zip` : '';
  }

  // A row whose title is cut short shows it whole (.long) on hover and,
  // chosen, while the list has the focus.
  #markLong(row) {
    const title = row.querySelector('.title');
    row.classList.toggle('long', title.scrollWidth > title.clientWidth + 1);
  }

  #showMatching() {
    const { voice, label } = this.store.search;
    this.voiceFilterBox.hidden = voice === null;
    if (voice !== null) this.voiceFilterBox.querySelector('.label').textContent = label;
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
    if (this.rows.has(this.selected)) {
      this.listbox.setAttribute('aria-activedescendant', `song-option-${this.selected}`);
      this.#markLong(this.rows.get(this.selected));
    } else {
      this.listbox.removeAttribute('aria-activedescendant');
    }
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
    row.setAttribute('aria-checked', String(this.store.ticked.has(index)));
    const part = (className, text) => {
      const span = document.createElement('span');
      span.className = className;
      span.textContent = text;
      row.append(span);
      return span;
    };
    part('tick', '').setAttribute('aria-hidden', 'true');
    part('number', String(song.number));
    const title = song.title || '(no title)';
    part('title', title);
    row.title = `${song.number}: ${title}`;
    // Where the list is narrow, the counts' words give way (for the eye
    // only) to the title.
    const warnings = (song.warnings ?? []).length;
    const notes = part(warnings > 0 || song.cut || song.parts < 0 ? 'notes warn' : 'notes', '');
    const count = (number, word, sign = '') => {
      if (sign) notes.append(Object.assign(document.createElement('span'), { textContent: sign, ariaHidden: 'true' }));
      notes.append(String(number), Object.assign(document.createElement('span'), { className: 'unit', textContent: word }));
    };
    if (song.parts < 0) notes.append('damaged');
    else count(song.parts, ` part${song.parts === 1 ? '' : 's'}`);
    if (warnings > 0) {
      notes.append(', ');
      count(warnings, ` warning${warnings === 1 ? '' : 's'}`, '⚠ ');
    }
    if (song.cut) notes.append(', cut short');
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
    if (event.key === ' ') {
      event.preventDefault();
      this.store.tick(this.selected);
      return;
    }
    if (!(event.key in moves)) return;
    event.preventDefault();
    const to = Math.max(0, Math.min(this.shown.length - 1, moves[event.key]));
    this.store.select(this.shown[to]);
  }
}
