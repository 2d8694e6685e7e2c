// The handle between the piano roll and the MML file: dragged, or moved by
// the arrow keys (Page Up and Down for bigger steps, Home and End to the
// ends), it sets the roll's height; the MML file takes the rest. A window
// separator in ARIA terms, its value the roll's share of the room.
export class Splitter {
  #handle;
  #target;
  #min;
  #room;

  // handle: the separator element; target: the element whose
  // --tv-roll-height it sets; min: the least height in px of the roll and
  // of what is left; room(): the px the roll and the MML file share.
  constructor({ handle, target, min = 96, room }) {
    this.#handle = handle;
    this.#target = target;
    this.#min = min;
    this.#room = room;
    handle.addEventListener('pointerdown', (event) => this.#drag(event));
    handle.addEventListener('keydown', (event) => this.#key(event));
    new ResizeObserver(() => this.#show()).observe(handle.parentElement);
  }

  get height() {
    const set = parseFloat(this.#target.style.getPropertyValue('--tv-roll-height'));
    if (set) return set;
    return this.#target.querySelector('.tv-roll')?.getBoundingClientRect().height || 288;
  }

  set height(px) {
    const room = this.#room();
    const height = Math.round(Math.max(this.#min, Math.min(room - this.#min, px)));
    this.#target.style.setProperty('--tv-roll-height', `${height}px`);
    this.#show();
  }

  #show() {
    const room = Math.max(1, this.#room());
    this.#handle.setAttribute('aria-valuemin', '0');
    this.#handle.setAttribute('aria-valuemax', '100');
    this.#handle.setAttribute('aria-valuenow', String(Math.round((100 * this.height) / room)));
    this.#handle.setAttribute('aria-valuetext', `piano roll ${Math.round(this.height)} pixels high`);
  }

  #drag(event) {
    event.preventDefault();
    const from = event.clientY;
    const start = this.height;
    this.#handle.setPointerCapture(event.pointerId);
    const move = (e) => {
      this.height = start + (e.clientY - from);
    };
    const end = () => {
      this.#handle.removeEventListener('pointermove', move);
      this.#handle.removeEventListener('pointerup', end);
      this.#handle.removeEventListener('pointercancel', end);
    };
    this.#handle.addEventListener('pointermove', move);
    this.#handle.addEventListener('pointerup', end);
    this.#handle.addEventListener('pointercancel', end);
  }

  #key(event) {
    const step = { ArrowUp: -24, ArrowDown: 24, PageUp: -120, PageDown: 120 }[event.key];
    if (step !== undefined) this.height += step;
    else if (event.key === 'Home') this.height = 0;
    else if (event.key === 'End') this.height = Infinity;
    else return;
    event.preventDefault();
  }
}
