// The device's appearance (as the system's, light or dark): chosen beside the text size, as in a
// phone's settings; the application holds it and every page follows it.

import { isHandled, send } from './connection.js?token=__TOKEN__';

const choices = ['system', 'light', 'dark'];
const buttons = [...document.querySelectorAll('[data-appearance-choice]')];
let appearanceSent = 0; // seq of this page's newest choice

// The device's appearance as the application last told it; while this page's own newer choice is
// on its way, that choice stays.
export function takeAppearance(name) {
  if (!isHandled(appearanceSent)) return;
  showAppearance(name);
}

// On a new socket no choice is on its way.
export function forgetAppearanceChoice() {
  appearanceSent = 0;
}

function showAppearance(name) {
  if (!choices.includes(name)) return;
  for (const button of buttons) {
    button.setAttribute('aria-checked', String(button.dataset.appearanceChoice === name));
    button.tabIndex = button.dataset.appearanceChoice === name ? 0 : -1;
  }
  // The system's appearance is the browser's (prefers-color-scheme), which the style sheets follow.
  if (name === 'system') delete document.documentElement.dataset.appearance;
  else document.documentElement.dataset.appearance = name;
}

function choose(name) {
  showAppearance(name);
  const sent = send({ type: 'appearance', appearance: name });
  if (sent) appearanceSent = sent;
}

for (const button of buttons) {
  button.addEventListener('click', () => choose(button.dataset.appearanceChoice));
  // The arrow keys move the choice along, as in any group of radio buttons.
  button.addEventListener('keydown', (event) => {
    let step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    // Right goes back in a page written right to left.
    if (event.key.endsWith('Right') || event.key.endsWith('Left')) {
      if (getComputedStyle(button).direction === 'rtl') step = -step;
    }
    const at = choices.indexOf(button.dataset.appearanceChoice);
    const next = choices[(at + step + choices.length) % choices.length];
    choose(next);
    buttons.find((each) => each.dataset.appearanceChoice === next)?.focus();
  });
}
showAppearance('system');
