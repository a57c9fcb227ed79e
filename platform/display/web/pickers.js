// Pickers: a select shows its choice on one line, cut off when long; the choice is shown in a box
// of its own instead, where it wraps at any text size, and the select lies unseen over the box
// and takes the touches and keys.

import { el, setOwnText } from './dom.js?token=__TOKEN__';
import { send } from './connection.js?token=__TOKEN__';
import { isDrawing } from './views.js?token=__TOKEN__';
import { nameViews } from './names.js?token=__TOKEN__';
import { pageText } from './language.js?token=__TOKEN__';

// Each picker belongs to an empty form of its own: when one control changes, the browser's form
// filling reads every control of its form, and a picker of a hundred thousand plants would be
// read again at each choice made elsewhere on the page.
const formsEl = el('div');
formsEl.hidden = true;
document.body.appendChild(formsEl);
let formCount = 0;

function ownForm(select) {
  const form = el('form');
  form.id = `picker-form-${++formCount}`;
  form.addEventListener('submit', (event) => event.preventDefault());
  formsEl.appendChild(form);
  select.setAttribute('form', form.id);
  select.ownForm = form;
}

// A removed element takes the form element of each of its pickers with it.
export function releaseForms(element) {
  for (const select of element.querySelectorAll('select')) select.ownForm?.remove();
}

function option(value, text) {
  const element = document.createElement('option');
  element.value = value;
  element.textContent = text;
  return element;
}

function createPicker() {
  const select = el('select', 'picker');
  ownForm(select);
  select.titleOption = option('-1', pageText('choose'));
  select.titleOption.disabled = true;
  select.titleOption.hidden = true;
  select.appendChild(select.titleOption);
  select.box = el('div', 'picker-box');
  select.shown = el('span', 'picker-shown');
  select.shown.setAttribute('aria-hidden', 'true');
  select.box.append(select.shown, select);
  select.addEventListener('change', () => {
    showChoice(select);
    if (!isDrawing()) send({ type: 'choose', view: select.viewId, index: select.selectedIndex - 1 });
    nameViews();
  });
  return select;
}

function showChoice(select) {
  const chosen = select.selectedIndex > 0 ? select.options[select.selectedIndex] : select.titleOption;
  setOwnText(select.shown, chosen.textContent);
  select.box.classList.toggle('empty', select.selectedIndex <= 0);
  select.box.classList.toggle('disabled', select.disabled);
}

// The picker's items from `from` on; the title stays first.
function setOptions(select, items, from) {
  if (from === 0) {
    select.replaceChildren(select.titleOption);
  } else {
    while (select.options.length > from + 1) select.lastElementChild.remove();
  }
  const added = document.createDocumentFragment();
  items.forEach((item, at) => added.appendChild(option(String(from + at), item ?? '')));
  select.appendChild(added);
}

function updatePicker(view, node, told, whole) {
  // The items come once; later only those added, from `itemsFrom` on.
  if (told.items) setOptions(view, told.items, whole ? 0 : told.itemsFrom || 0);
  // A select whose options are touched is read again by the browser's form filling, all its
  // options: only what really changed is set.
  const title = node.title || pageText('choose');
  if (view.titleOption.textContent !== title) view.titleOption.textContent = title;
  view.disabled = !node.enabled;
  const count = view.options.length - 1;
  const selected = node.selected >= 0 && node.selected < count ? node.selected : -1;
  if (view.selectedIndex !== selected + 1) view.selectedIndex = selected + 1;
  showChoice(view);
  // The application hands the focus to a picker (a missing choice): drawn when it says so.
  const asked = whole ? !view.focusedByApp : 'focused' in told;
  if (node.focused && asked && document.activeElement !== view) view.focus();
  view.focusedByApp = !!node.focused;
}

export const pickerKinds = {
  // A picker of many items is drawn as a list that asks for the items it shows (picker-lists.js);
  // one the markup asks to be drawn inline shows its items in sight (inline-pickers.js).
  picker: {
    create: createPicker,
    update: updatePicker,
    drawnAs: (told) => (told.asList ? 'picker-list' : told.inline ? 'picker-inline' : 'picker'),
  },
};
