// Pickers drawn inline (a few results to read): the count line, then every item as a row in
// sight, the choice checked. It is a listbox of options: a click chooses a row; with the focus on
// it the arrow keys, Home and End move the active row and Enter or Space chooses it.

import { el, setAttribute } from './dom.js?token=__TOKEN__';
import { send } from './connection.js?token=__TOKEN__';
import { isDrawing } from './views.js?token=__TOKEN__';

let inlineCount = 0;

function createInlinePicker() {
  const list = el('div', 'inline-list');
  list.id = `inline-picker-${++inlineCount}`;
  list.setAttribute('role', 'listbox');
  list.tabIndex = 0;
  list.box = el('div', 'inline-picker');
  list.countLine = el('div', 'inline-count');
  list.countLine.id = `${list.id}-count`;
  list.setAttribute('aria-describedby', list.countLine.id);
  list.box.append(list.countLine, list);
  list.items = [];
  list.active = -1;
  list.node = {};
  list.addEventListener('click', (event) => {
    const option = event.target.closest('.inline-option');
    if (option) choose(list, Number(option.dataset.index));
  });
  list.addEventListener('keydown', (event) => onKey(list, event));
  list.addEventListener('focus', () => {
    if (list.active < 0 && list.items.length) setActive(list, Math.max(0, list.node.selected ?? 0));
  });
  return list;
}

function choose(list, index) {
  if (!list.node.enabled || index < 0 || index >= list.items.length) return;
  setActive(list, index);
  if (!isDrawing()) send({ type: 'choose', view: list.viewId, index });
}

function onKey(list, event) {
  const count = list.items.length;
  if (!count) return;
  const moves = { ArrowDown: list.active + 1, ArrowUp: list.active - 1, Home: 0, End: count - 1 };
  if (event.key in moves) {
    event.preventDefault();
    setActive(list, Math.max(0, Math.min(count - 1, moves[event.key])));
  } else if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    choose(list, list.active);
  }
}

function setActive(list, index) {
  list.active = index;
  const options = list.querySelectorAll('.inline-option');
  options.forEach((option, at) => option.classList.toggle('active', at === index));
  const active = options[index];
  if (active) {
    setAttribute(list, 'aria-activedescendant', active.id);
    active.scrollIntoView({ block: 'nearest' });
  } else {
    list.removeAttribute('aria-activedescendant');
  }
}

function drawOptions(list) {
  const options = [...list.querySelectorAll('.inline-option')];
  list.items.forEach((text, index) => {
    let option = options[index];
    if (!option) {
      option = el('div', 'inline-option');
      option.setAttribute('role', 'option');
      option.id = `${list.id}-${index}`;
      option.dataset.index = String(index);
      list.appendChild(option);
    }
    if (option.textContent !== text) option.textContent = text;
    setAttribute(option, 'aria-selected', String(index === list.node.selected));
  });
  for (const extra of options.slice(list.items.length)) extra.remove();
}

function updateInlinePicker(list, node, told, whole) {
  list.node = node;
  list.titleText = node.title || '';
  if (told.items) {
    const from = whole ? 0 : told.itemsFrom || 0;
    list.items = [...list.items.slice(0, from), ...told.items.map((item) => item ?? '')];
    if (list.active >= list.items.length) list.active = -1;
  }
  // The count while it holds items, its title while it holds none.
  const line = list.items.length && node.countText ? node.countText : node.title || '';
  if (list.countLine.textContent !== line) list.countLine.textContent = line;
  list.box.classList.toggle('empty', !list.items.length);
  list.box.classList.toggle('disabled', !node.enabled);
  setAttribute(list, 'aria-disabled', String(!node.enabled));
  // A listbox with no options is no stop of the keyboard's.
  list.tabIndex = node.enabled && list.items.length ? 0 : -1;
  drawOptions(list);
  if (list.active >= 0) setActive(list, list.active);
  const asked = whole ? !list.focusedByApp : 'focused' in told;
  if (node.focused && asked && document.activeElement !== list) list.focus();
  list.focusedByApp = !!node.focused;
}

export const inlinePickerKinds = {
  'picker-inline': { create: createInlinePicker, update: updateInlinePicker },
};
