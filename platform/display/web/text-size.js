// The device's text size: chosen on the scale above the device, as in a phone's settings; the
// application holds it and every page follows it.

import { byId } from './dom.js?token=__TOKEN__';
import { isHandled, send } from './connection.js?token=__TOKEN__';
import { measureRowsAgain } from './lists.js?token=__TOKEN__';
import { measurePickerRowsAgain } from './picker-lists.js?token=__TOKEN__';

// As a phone's settings offer them, smallest first; the last five are the accessibility sizes.
const textSizes = [
  ['xs', 'Extra small'],
  ['s', 'Small'],
  ['m', 'Medium'],
  ['l', 'Large (default)'],
  ['xl', 'Extra large'],
  ['xxl', 'Extra extra large'],
  ['xxxl', 'Extra extra extra large'],
  ['ax1', 'Accessibility size 1'],
  ['ax2', 'Accessibility size 2'],
  ['ax3', 'Accessibility size 3'],
  ['ax4', 'Accessibility size 4'],
  ['ax5', 'Accessibility size 5, the largest'],
];
const textSizeEl = byId('text-size');
const screenEl = byId('screen');
let textSizeSent = 0; // seq of this page's newest text-size choice

// The device's size as the application last told it; while this page's own newer choice is on
// its way, that choice stays.
export function takeTextSize(name) {
  if (!isHandled(textSizeSent)) return;
  showTextSize(textSizes.findIndex(([each]) => each === name));
}

// On a new socket no choice is on its way.
export function forgetTextSizeChoice() {
  textSizeSent = 0;
}

function showTextSize(at) {
  if (at < 0) return;
  const [name, text] = textSizes[at];
  textSizeEl.value = String(at);
  textSizeEl.setAttribute('aria-valuetext', text);
  byId('text-size-name').textContent = text;
  if (screenEl.dataset.textSize === name) return;
  screenEl.dataset.textSize = name;
  measureRowsAgain();
  measurePickerRowsAgain();
}

textSizeEl.addEventListener('input', () => {
  const at = Number(textSizeEl.value);
  showTextSize(at);
  const sent = send({ type: 'textSize', size: textSizes[at][0] });
  if (sent) textSizeSent = sent;
});
