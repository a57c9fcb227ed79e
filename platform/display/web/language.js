// The device's language: chosen above the device, as in a phone's settings; the application
// starts again in it and every page follows. The page takes its language and writing direction,
// so a right-to-left language mirrors the whole screen.

import { send } from './connection.js?token=__TOKEN__';

const rightToLeft = new Set(['ar', 'fa', 'he', 'ur']);
const choices = () => document.querySelectorAll('[data-language-choice]');

// The device's language as the application last told it.
export function takeLanguage(tag) {
  if (!tag) return;
  const root = document.documentElement;
  root.lang = tag;
  root.dir = rightToLeft.has(tag) ? 'rtl' : 'ltr';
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
