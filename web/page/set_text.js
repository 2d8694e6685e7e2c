// Sets an element's text only when it differs, so that an unchanged text
// costs no layout.
export function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}
