// Names for screen readers: each control of the top page is named by what the screen shows
// around it, and the start and end of a wait is said aloud.

import { byId, placed, setAttribute } from './dom.js?token=__TOKEN__';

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
// title; a picture by what the picker after it has chosen; a row by its labels' texts.
export function nameViews() {
  const top = pagesEl.querySelector('[data-top]');
  if (!top) return;
  for (const view of top.querySelectorAll('.entry, .picker, .picker-combo, .list, .busy')) {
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
        (view.classList.contains('busy') ? 'Loading' : 'List');
      setAttribute(view, 'aria-label', fallback);
    }
  }
  for (const image of top.querySelectorAll('.image')) image.alt = pictureName(image);
  for (const row of top.querySelectorAll('.row')) {
    const texts = [...row.querySelectorAll('.label')].map(shownText).filter((text) => text);
    setAttribute(row, 'aria-label', texts.join(', '));
    // A space after each label keeps the words of neighbouring labels apart in the row's text.
    for (const label of row.querySelectorAll('.label')) {
      if (label.nextSibling?.nodeType !== Node.TEXT_NODE) label.after(' ');
    }
  }
}

// A picture shows what the picker after it chose; without a choice, the label before it names it.
function pictureName(image) {
  for (let next = image.nextElementSibling; next; next = next.nextElementSibling) {
    const picker = next.querySelector(':scope > .picker, :scope > .picker-combo');
    if (picker) {
      // A picker drawn as a list holds its choice's text alone.
      const chosen =
        picker.choice !== undefined
          ? picker.choice
          : picker.selectedIndex > 0
            ? picker.options[picker.selectedIndex].textContent
            : null;
      if (chosen !== null) return `Picture of ${chosen}`;
      break;
    }
  }
  const label = labelBefore(image);
  return label ? shownText(label) : 'Picture';
}
