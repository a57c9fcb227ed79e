// The device's language: chosen above the device, as in a phone's settings; the application
// starts again in it and every page follows. The page takes the language the application shows
// and its writing direction, as the application tells them, so a right-to-left language mirrors
// the whole screen.

import { send } from './connection.js?token=__TOKEN__';

const choices = () => document.querySelectorAll('[data-language-choice]');

// The language shown and its direction, as the application last told them.
export function takeLanguage(tag, direction) {
  if (!tag) return;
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
