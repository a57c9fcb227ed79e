// The device's language: chosen above the device, as in a phone's settings; the application
// starts again in it and every page follows. The page takes the language the application shows
// and its writing direction, as the application tells them, so a right-to-left language mirrors
// the whole screen.

import { send } from './connection.js?token=__TOKEN__';

const choices = () => document.querySelectorAll('[data-language-choice]');

// The page's own texts inside the device, in the language shown: English until the application
// tells them in it.
const pageTexts = {
  loading: 'Loading',
  done: 'Done',
  choose: 'Choose…',
  connecting: 'Connecting to the application…',
  reconnecting: 'Reconnecting… If the application was started again, open the address it printed.',
  tooManyPages: 'Too many pages are showing this device. Close one of them, then try again.',
  tryAgain: 'Try again',
};
export const pageText = (key) => pageTexts[key];

// The language shown, its direction and the page's texts in it, as the application last told them.
export function takeLanguage(tag, direction, texts) {
  if (!tag) return;
  Object.assign(pageTexts, texts);
  const root = document.documentElement;
  root.lang = tag;
  root.dir = direction === 'rtl' ? 'rtl' : 'ltr';
  for (const button of choices()) {
    button.setAttribute('aria-checked', String(button.dataset.languageChoice === tag));
  }
}

export function offerLanguages() {
  for (const button of choices()) {
    button.addEventListener('click', () => {
      if (button.getAttribute('aria-checked') === 'true') return;
      send({ type: 'language', language: button.dataset.languageChoice });
    });
  }
}
