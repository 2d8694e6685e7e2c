// The dialog that lists the player's keyboard shortcuts (player_keys.js),
// opened by "?" and by the player's "Keys" button.
import { playerKeys } from './player_keys.js';

export class ShortcutsDialog {
  #dialog;

  // dialog: the <dialog>; its table's body is filled here; close: its
  // close button.
  constructor({ dialog, close }) {
    this.#dialog = dialog;
    const body = dialog.querySelector('tbody');
    body.replaceChildren(...playerKeys.map(([, shown, does]) => {
      const row = document.createElement('tr');
      const keys = document.createElement('td');
      shown.forEach((alternative, i) => {
        if (i > 0) keys.append(' or ');
        [alternative].flat().forEach((key, k) => {
          if (k > 0) keys.append('+');
          const kbd = document.createElement('kbd');
          kbd.textContent = key;
          keys.append(kbd);
        });
      });
      const what = document.createElement('td');
      what.textContent = does;
      row.append(keys, what);
      return row;
    }));
    close.addEventListener('click', () => dialog.close());
  }

  open() {
    if (!this.#dialog.open) this.#dialog.showModal();
  }
}
