// A drawer under the page's header: a section that a toggle button opens
// and closes (the disclosure pattern: aria-expanded on the button), that
// Escape and a click elsewhere close, the focus then back on the button.
export class Drawer {
  #toggle;
  #section;
  #onChange;

  // toggle: the button; section: what it opens; close: a button in the
  // section that closes it; onChange(open): told of each change.
  constructor({ toggle, section, close, onChange = () => {} }) {
    this.#toggle = toggle;
    this.#section = section;
    this.#onChange = onChange;
    toggle.addEventListener('click', () => this.set(!this.isOpen));
    close?.addEventListener('click', () => this.set(false, { focus: true }));
    section.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !this.isOpen) return;
      event.preventDefault();
      this.set(false, { focus: true });
    });
    document.addEventListener('pointerdown', (event) => {
      if (!this.isOpen || this.#section.contains(event.target) || this.#toggle.contains(event.target)) return;
      if (event.target.closest?.('dialog')) return;
      this.set(false);
    });
  }

  get isOpen() {
    return this.#toggle.getAttribute('aria-expanded') === 'true';
  }

  // Opens or closes it; focus: the focus goes back to the toggle.
  set(open, { focus = false } = {}) {
    this.#toggle.setAttribute('aria-expanded', String(open));
    this.#section.hidden = !open;
    if (!open && focus) this.#toggle.focus();
    this.#onChange(open);
  }
}
