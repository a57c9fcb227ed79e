// Names for screen readers: each control of the top page is named by what the screen shows
// around it, and the start and end of a wait is said aloud.

import { byId, placed, setAttribute } from './dom.js?token=__TOKEN__';
import { pageText } from './language.js?token=__TOKEN__';

const pagesEl = byId('pages');
const announcerEl = byId('announcer');

export function announce(text) {
  // The same words again are still said: the region is emptied first.
  announcerEl.textContent = '';
  requestAnimationFrame(() => (announcerEl.textContent = text));
}

const shownText = (element) => (element.hidden ? '' : element.textContent.trim());

// The label shown just before a view in its stack, if any.
function labelBefore(view) {
  const before = placed(view).previousElementSibling;
  return before && before.classList.contains('label') && shownText(before) ? before : null;
}

// Each control is named by the label the screen shows before it, else by its placeholder or
// title; a row by its labels' texts. A picture is named by the application itself (views.js).
export function nameViews() {
  const top = pagesEl.querySelector('[data-top]');
  if (!top) return;
  for (const view of top.querySelectorAll('.entry, .picker, .picker-combo, .inline-list, .list, .busy')) {
    const label = labelBefore(view);
    if (label) {
      if (!label.id) label.id = `view-${label.viewId}`;
      setAttribute(view, 'aria-labelledby', label.id);
      view.removeAttribute('aria-label');
    } else {
      view.removeAttribute('aria-labelledby');
      const fallback =
        view.placeholder ||
        view.titleOption?.textContent ||
        view.titleText ||
        (view.classList.contains('busy') ? pageText('loading') : 'List');
      setAttribute(view, 'aria-label', fallback);
    }
  }
  for (const row of top.querySelectorAll('.row')) {
    const texts = [...row.querySelectorAll('.label')].map(shownText).filter((text) => text);
    setAttribute(row, 'aria-label', texts.join(', '));
    // A space after each label keeps the words of neighbouring labels apart in the row's text.
    for (const label of row.querySelectorAll('.label')) {
      if (label.nextSibling?.nodeType !== Node.TEXT_NODE) label.after(' ');
    }
  }
}
