// Pickers of many items (the plants of the register, or past a few hundred of anything): the page
// never holds all their items. Closed, such a picker shows its choice; opened, a list under it
// shows the items around those seen, which the page asks the application for as it scrolls, as a
// list asks for its rows. It is a combobox over a listbox: the arrow keys, Page Up and Page Down,
// Home and End move the active item, Enter or Space chooses it, Escape closes the list, and typing
// jumps to the next item that starts with what was typed.

import { el, maxExtent, scrolledOver, setAttribute, setOwnText } from './dom.js?token=__TOKEN__';
import { handled, isHandled, send } from './connection.js?token=__TOKEN__';
import { isDrawing, views } from './views.js?token=__TOKEN__';
import { nameViews } from './names.js?token=__TOKEN__';
import { pageText } from './language.js?token=__TOKEN__';

const maxSeenItems = 500;
const openRows = 6; // rows the open list shows at most
const estimatedRowHeight = 44;
const typingPause = 800; // ms after which typing starts a new search
let listCount = 0;

function createListPicker() {
  const combo = el('div', 'picker-combo');
  combo.setAttribute('role', 'combobox');
  combo.setAttribute('aria-haspopup', 'listbox');
  combo.setAttribute('aria-expanded', 'false');
  combo.tabIndex = 0;
  combo.box = el('div', 'picker-holder');
  combo.list = el('div', 'picker-list');
  combo.list.id = `picker-list-${++listCount}`;
  combo.list.setAttribute('role', 'listbox');
  combo.list.hidden = true;
  combo.extent = el('div', 'list-extent');
  combo.extent.setAttribute('aria-hidden', 'true');
  combo.list.appendChild(combo.extent);
  combo.setAttribute('aria-controls', combo.list.id);
  combo.box.append(combo, combo.list);
  combo.drawnItems = new Map(); // item index -> its element, for the rows drawn
  combo.node = {};
  combo.active = -1;
  combo.typed = '';

  combo.addEventListener('click', () => (combo.list.hidden ? open(combo) : close(combo)));
  combo.addEventListener('keydown', (event) => onKey(combo, event));
  combo.addEventListener('blur', () => close(combo));
  // The focus stays on the combobox while a row is clicked.
  combo.list.addEventListener('mousedown', (event) => event.preventDefault());
  combo.list.addEventListener('click', (event) => {
    const option = event.target.closest('.picker-option');
    if (option) choose(combo, Number(option.dataset.index));
  });
  combo.list.addEventListener('scroll', () => {
    drawRows(combo);
    askForItems(combo);
  });
  return combo;
}

const count = (combo) => combo.node.count || 0;
const rowHeight = (combo) => combo.rowHeight || estimatedRowHeight;
const isOpen = (combo) => !combo.list.hidden;

// Where the list's scrolling stands among all its items.
function scrolled(combo) {
  const height = rowHeight(combo);
  return { height, ...scrolledOver(combo.list, count(combo), height) };
}

function open(combo) {
  // Holding nothing, it opens onto nothing: its box says why.
  if (isOpen(combo) || !combo.node.enabled || isDrawing() || count(combo) === 0) return;
  combo.list.hidden = false;
  setAttribute(combo, 'aria-expanded', 'true');
  combo.box.classList.add('open');
  layOut(combo);
  setActive(combo, combo.node.selected >= 0 ? combo.node.selected : 0);
}

function close(combo) {
  if (!isOpen(combo)) return;
  combo.list.hidden = true;
  setAttribute(combo, 'aria-expanded', 'false');
  combo.removeAttribute('aria-activedescendant');
  combo.box.classList.remove('open');
  combo.typed = '';
}

function choose(combo, index) {
  if (index < 0 || index >= count(combo)) return;
  close(combo);
  if (!isDrawing()) send({ type: 'choose', view: combo.viewId, index });
}

function onKey(combo, event) {
  if (event.altKey && event.key === 'ArrowUp' && isOpen(combo)) {
    event.preventDefault();
    choose(combo, combo.active);
    return;
  }
  if (!isOpen(combo)) {
    if (['ArrowDown', 'ArrowUp', 'Enter', ' ', 'F4'].includes(event.key)) {
      event.preventDefault();
      open(combo);
    } else if (isTyping(event)) {
      event.preventDefault();
      open(combo);
      typeAhead(combo, event.key);
    }
    return;
  }
  const page = Math.max(1, Math.floor(combo.list.clientHeight / rowHeight(combo)));
  const moves = {
    ArrowDown: combo.active + 1,
    ArrowUp: combo.active - 1,
    PageDown: combo.active + page,
    PageUp: combo.active - page,
    Home: 0,
    End: count(combo) - 1,
  };
  if (event.key in moves) {
    event.preventDefault();
    setActive(combo, Math.max(0, Math.min(count(combo) - 1, moves[event.key])));
  } else if (event.key === 'Enter' || (event.key === ' ' && !combo.typed)) {
    event.preventDefault();
    choose(combo, combo.active);
  } else if (event.key === 'Escape') {
    // Only the list closes; an alert behind would take the key otherwise.
    event.preventDefault();
    event.stopPropagation();
    close(combo);
  } else if (event.key === 'Tab') {
    close(combo);
  } else if (isTyping(event)) {
    event.preventDefault();
    typeAhead(combo, event.key);
  }
}

const isTyping = (event) => event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;

// The typed text goes to the application, which finds the next item that starts with it (the
// page holds only some of them); a letter typed again alone moves on to the next such item.
function typeAhead(combo, key) {
  clearTimeout(combo.typingTimer);
  combo.typingTimer = setTimeout(() => (combo.typed = ''), typingPause);
  const repeated = combo.typed.length === 1 && combo.typed === key;
  combo.typed = repeated ? key : combo.typed + key;
  const from = combo.typed.length === 1 ? combo.active + 1 : Math.max(0, combo.active);
  combo.awaitedSearch = 0;
  const sent = send({
    type: 'seek',
    view: combo.viewId,
    text: combo.typed,
    from: Math.min(from, Math.max(0, count(combo) - 1)),
  });
  if (!sent) return;
  combo.seeking = sent;
  // Confirmed, the search has its number; its answer may come with it or later.
  handled(sent).then(() => {
    if (combo.seeking !== sent || !isOpen(combo)) return;
    combo.awaitedSearch = combo.node.searches;
    showSought(combo);
  });
}

// Goes to the item found by the search typed last, once its answer is in.
function showSought(combo) {
  const node = combo.node;
  if (!combo.awaitedSearch || node.soughtFor !== combo.awaitedSearch) return;
  combo.awaitedSearch = 0;
  if (isOpen(combo) && node.sought >= 0) setActive(combo, node.sought);
}

// The active item is scrolled into the list, drawn once its text is there, and read out.
function setActive(combo, index) {
  combo.active = index;
  const { height, ratio, past } = scrolled(combo);
  const top = index * height;
  if (top < past) combo.list.scrollTop = top / ratio;
  else if (top + height > past + combo.list.clientHeight)
    combo.list.scrollTop = (top + height - combo.list.clientHeight) / ratio;
  drawRows(combo);
  askForItems(combo);
}

// The rows seen in the open list whose texts the page holds.
function drawRows(combo) {
  if (!isOpen(combo)) return;
  const node = combo.node;
  const total = count(combo);
  combo.extent.style.height = `${Math.min(total * rowHeight(combo), maxExtent)}px`;
  const { height, past } = scrolled(combo);
  const seenFirst = Math.floor(past / height);
  const seenEnd = Math.min(total, Math.ceil((past + combo.list.clientHeight) / height) + 1);
  const from = node.shownFrom || 0;
  const texts = node.shown || [];
  const first = Math.max(seenFirst - 2, from);
  const end = Math.min(seenEnd + 2, from + texts.length);
  for (const [index, option] of combo.drawnItems) {
    if (index < first || index >= end) {
      option.remove();
      combo.drawnItems.delete(index);
    }
  }
  for (let index = first; index < end; ++index) {
    let option = combo.drawnItems.get(index);
    if (!option) {
      option = el('div', 'picker-option');
      option.setAttribute('role', 'option');
      option.id = `${combo.list.id}-${index}`;
      option.dataset.index = String(index);
      combo.drawnItems.set(index, option);
      combo.list.appendChild(option);
    }
    const text = texts[index - from] ?? '';
    setOwnText(option, text);
    option.style.top = `${index * height - past + combo.list.scrollTop}px`;
    setAttribute(option, 'aria-posinset', String(index + 1));
    setAttribute(option, 'aria-setsize', String(total));
    setAttribute(option, 'aria-selected', String(index === node.selected));
    option.classList.toggle('active', index === combo.active);
  }
  // Every row is as high as the first one drawn.
  if (!combo.rowHeight && combo.drawnItems.size) {
    const measured = combo.drawnItems.values().next().value.offsetHeight;
    if (measured > 0) {
      combo.rowHeight = measured;
      layOut(combo);
      drawRows(combo);
      return;
    }
  }
  const active = combo.drawnItems.get(combo.active);
  if (active) setAttribute(combo, 'aria-activedescendant', active.id);
  else combo.removeAttribute('aria-activedescendant');
}

function layOut(combo) {
  const height = rowHeight(combo);
  const rows = Math.max(1, Math.min(openRows, count(combo)));
  // At large text sizes a few rows can be taller than the page: the list keeps room for the rest.
  const pageHigh = combo.closest('.page')?.clientHeight || Infinity;
  const fits = Math.max(1, Math.floor((pageHigh * 0.5) / height));
  combo.list.style.height = `${Math.min(rows, fits) * height + 2}px`;
  combo.list.style.setProperty('--row-height', combo.rowHeight ? `${combo.rowHeight}px` : 'auto');
}

// Asks for the items the open list shows when the page does not hold them all.
function askForItems(combo) {
  if (!isOpen(combo) || combo.list.clientHeight === 0) return;
  const node = combo.node;
  const { height, past } = scrolled(combo);
  const top = Math.max(0, Math.min(Math.max(0, count(combo) - 1), Math.floor(past / height)));
  const seen = Math.min(maxSeenItems, Math.ceil(combo.list.clientHeight / height) + 1);
  const from = node.shownFrom || 0;
  const held = top >= from && Math.min(top + seen, count(combo)) <= from + (node.shown || []).length;
  if (held && top === node.top) return;
  const asked = combo.asked;
  if (asked && asked.top === top && asked.seen === seen && !isHandled(asked.seq)) return;
  const sent = send({ type: 'rows', view: combo.viewId, top, count: seen });
  if (sent) combo.asked = { top, seen, seq: sent };
}

function updateListPicker(combo, node, told, whole) {
  combo.node = node;
  const chosen = node.selected >= 0 ? (node.chosen ?? '') : null;
  // Holding no items it says so in the count's zero form (no plants yet), else its title.
  const none = count(combo) === 0 && node.countText;
  const shown = chosen ?? (none ? node.countText : node.title || pageText('choose'));
  setOwnText(combo, shown);
  combo.choice = chosen;
  combo.titleText = node.title || pageText('choose');
  setAttribute(combo, 'data-count', String(count(combo)));
  combo.box.classList.toggle('empty', chosen === null);
  combo.box.classList.toggle('disabled', !node.enabled);
  setAttribute(combo, 'aria-disabled', String(!node.enabled));
  combo.tabIndex = node.enabled ? 0 : -1;
  if (!node.enabled) close(combo);
  if ('count' in told || 'shown' in told) {
    if (combo.active >= count(combo)) combo.active = count(combo) - 1;
    drawRows(combo);
  }
  if ('soughtFor' in told) showSought(combo);
  // The application hands the focus to a picker (a missing choice): drawn when it says so.
  const asked = whole ? !combo.focusedByApp : 'focused' in told;
  if (node.focused && asked && document.activeElement !== combo) combo.focus();
  combo.focusedByApp = !!node.focused;
  if ('chosen' in told) nameViews();
}

// Rows are as high as their text: after the text size changed, each picker's list measures again.
export function measurePickerRowsAgain() {
  for (const known of views.values()) {
    if (!known.el.classList.contains('picker-combo')) continue;
    known.el.rowHeight = 0;
    layOut(known.el);
    drawRows(known.el);
  }
}

export const pickerListKinds = {
  'picker-list': { create: createListPicker, update: updateListPicker },
};

// For measurements: chooses item `index` as a person does, opening the list and going there.
export function chooseItem(combo, index) {
  combo.focus();
  open(combo);
  setActive(combo, index);
  choose(combo, index);
}

// For measurements: opens the list, goes to its end as End does, waits until the last item is
// drawn, and chooses it.
export async function chooseLast(combo) {
  combo.focus();
  open(combo);
  const last = count(combo) - 1;
  setActive(combo, last);
  const deadline = performance.now() + 10000;
  while (!combo.drawnItems.get(last)?.textContent && performance.now() < deadline) {
    await new Promise((done) => setTimeout(done, 1));
  }
  choose(combo, last);
}
