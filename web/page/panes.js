// The three panes of the work area (songs, song, voice table): side by side
// on a wide screen, tabs on a narrow one, where one pane shows at a time and
// the tab buttons switch between them (arrow keys move along the tabs).
export class Panes {
  constructor(tabList, query = '(min-width: 60rem)') {
    this.tabList = tabList;
    this.tabs = Array.from(tabList.querySelectorAll('button'));
    this.wide = window.matchMedia(query);
    this.current = this.tabs[0].dataset.pane;
    for (const tab of this.tabs) {
      tab.addEventListener('click', () => this.show(tab.dataset.pane, { focusTab: true }));
      tab.addEventListener('keydown', (event) => this.#key(event, tab));
    }
    this.wide.addEventListener('change', () => this.#layout());
    this.#layout();
  }

  isWide() {
    return this.wide.matches;
  }

  // Brings a pane into view: its tab on a narrow screen.
  show(paneId, { focusTab = false } = {}) {
    this.current = paneId;
    this.#layout();
    if (focusTab && !this.isWide()) this.tabs.find((t) => t.dataset.pane === paneId)?.focus();
  }

  #key(event, tab) {
    const at = this.tabs.indexOf(tab);
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: this.tabs.length - 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const next = this.tabs[(to + this.tabs.length) % this.tabs.length];
    this.show(next.dataset.pane, { focusTab: true });
  }

  #layout() {
    const tabbed = !this.isWide();
    this.tabList.hidden = !tabbed;
    if (tabbed) this.tabList.setAttribute('role', 'tablist');
    else this.tabList.removeAttribute('role');
    this.tabList.setAttribute('aria-label', 'Panes');
    for (const tab of this.tabs) {
      const pane = document.getElementById(tab.dataset.pane);
      const selected = tab.dataset.pane === this.current;
      if (tabbed) {
        tab.setAttribute('role', 'tab');
        tab.setAttribute('aria-selected', String(selected));
        tab.setAttribute('aria-controls', pane.id);
        tab.tabIndex = selected ? 0 : -1;
        pane.setAttribute('role', 'tabpanel');
        pane.setAttribute('aria-labelledby', tab.id);
        pane.hidden = !selected;
      } else {
        for (const name of ['role', 'aria-selected', 'aria-controls', 'tabindex']) tab.removeAttribute(name);
        pane.removeAttribute('role');
        pane.setAttribute('aria-labelledby', pane.querySelector('h2, h3').id);
        pane.hidden = false;
      }
    }
  }
}
