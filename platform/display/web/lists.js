// Lists: a list has the height of all its rows and scrolls as if all were there, but only the
// rows around the ones seen exist; the page tells the application which rows it shows. Past the
// height a browser lays out, the list scrolls over all its rows in proportion (dom.js).

import { el, scrolledOver, setAttribute } from './dom.js?token=__TOKEN__';
import { isHandled, send } from './connection.js?token=__TOKEN__';
import { draw, dropView, isDrawing, views } from './views.js?token=__TOKEN__';
import { announce } from './names.js?token=__TOKEN__';

const estimatedRowHeight = 60;
const maxSeenRows = 500;
const listsToLayOut = new Set();
const rowResizes = new ResizeObserver((entries) => {
  for (const entry of entries) askForRows(entry.target);
});

function rowsOf(list) {
  return [...list.children].filter((child) => child.classList.contains('row'));
}

function indexOf(row) {
  return views.get(row.viewId)?.node.index ?? -1;
}

// Lays out the lists whose rows or members changed since the last time.
export function layOutLists() {
  for (const list of listsToLayOut) layOutList(list);
  listsToLayOut.clear();
}

function layOutList(list) {
  const known = views.get(list.viewId);
  if (!known || known.el !== list) return;
  const node = known.node;
  const count = node.count || 0;
  const rows = rowsOf(list).sort((a, b) => indexOf(a) - indexOf(b));
  // The rows in the order of their items: the order they are read and tabbed through.
  rows.forEach((row, at) => {
    const before = at === 0 ? list.extent.nextSibling : rows[at - 1].nextSibling;
    if (row !== before) list.insertBefore(row, before);
  });
  // Every row is as high as the first one drawn: the list's height is known without drawing all.
  if (!list.rowHeight && rows.length && list.isConnected) {
    const measured = rows[0].offsetHeight;
    if (measured > 0) {
      list.rowHeight = measured;
      list.style.setProperty('--row-height', `${measured}px`);
    }
  }
  // An empty list says so in its place.
  const empty = count === 0 && !!node.emptyText;
  list.emptyLine.hidden = !empty;
  // A listbox holds options: while it has none it is a group that says why, under its name.
  setAttribute(list, 'role', empty ? 'group' : 'listbox');
  if (empty && list.emptyLine.textContent !== node.emptyText) list.emptyLine.textContent = node.emptyText;
  const height = list.rowHeight || estimatedRowHeight;
  const { extent } = scrolledOver(list, count, height);
  list.extent.style.height = `${extent}px`;
  placeRows(list, rows, count, height);
  for (const row of rows) {
    const index = indexOf(row);
    row.dataset.index = String(index);
    row.listId = node.id;
    row.setAttribute('aria-posinset', String(index + 1));
    row.setAttribute('aria-setsize', String(count));
    const selected = index === node.selected;
    row.classList.toggle('selected', selected);
    row.setAttribute('aria-selected', String(selected));
  }
  // A list that takes the spare room grows up to the height of all its rows and scrolls in the
  // rest of the page; another shows a few rows at most. The border counts in the height.
  const grows = known.axis !== 'horizontal' && node.y && node.y.grow;
  const rowsHigh = (shown) => `${Math.max(44, shown * height + 1)}px`;
  // At large text sizes a few rows can be taller than the page: the list keeps room for the
  // rest of the page.
  const pageHigh = list.closest('.page')?.clientHeight || Infinity;
  const atMost = (shown) => Math.min(count, Math.max(1, Math.min(shown, Math.floor((pageHigh * 0.6) / height))));
  list.style.flexBasis = grows ? '0px' : '';
  list.style.minHeight = empty ? 'max-content' : grows ? rowsHigh(atMost(3)) : '';
  list.style.maxHeight = empty ? 'max-content' : grows ? rowsHigh(count) : '';
  list.style.height = grows ? '' : rowsHigh(atMost(8));
  if (list.focusWanted !== undefined) {
    const next = rows.find((row) => indexOf(row) === list.focusWanted);
    if (next) {
      delete list.focusWanted;
      next.focus();
    }
  }
  followTop(list, node, height);
  bringNewRowIntoSight(list, node, rows, height);
  askForRows(list);
}

// One item more than the list showed is the one just added, at the end (a register lists its
// plants in the order they came): the list scrolls to it, the page scrolls the list into sight,
// and once its row is drawn it is said.
function bringNewRowIntoSight(list, node, rows, height) {
  const count = node.count || 0;
  const added = list.shownCount !== undefined && count === list.shownCount + 1;
  list.shownCount = count;
  if (added) {
    list.newRow = count - 1;
    const { extent } = scrolledOver(list, count, height);
    list.scrollTop = extent;
  }
  if (list.newRow === undefined) return;
  const row = rows.find((each) => indexOf(each) === list.newRow);
  if (!row || !row.textContent) return;
  delete list.newRow;
  row.scrollIntoView({ block: 'nearest' });
  announce(
    [...row.querySelectorAll('.label')]
      .map((label) => label.textContent.trim())
      .filter((text) => text)
      .join(', '),
  );
}

// Each row at its place among all rows, as far as the list is scrolled.
function placeRows(list, rows, count, height) {
  const { past } = scrolledOver(list, count, height);
  const shift = list.scrollTop - past;
  for (const row of rows) row.style.top = `${indexOf(row) * height + shift}px`;
}

// The row on top as this page shows it.
function shownTop(list, height) {
  const { past } = scrolledOver(list, views.get(list.viewId)?.node.count || 0, height);
  return Math.floor((past + 1) / height);
}

// Scrolls the list so that `index` is on top.
function scrollToRow(list, index, height) {
  const { ratio } = scrolledOver(list, views.get(list.viewId)?.node.count || 0, height);
  list.scrollTop = (index * height) / ratio;
}

// Another page scrolled the list: this page follows, unless its own scrolling is on its way.
function followTop(list, node, height) {
  const ownOnItsWay = list.asked && !isHandled(list.asked.seq);
  if (ownOnItsWay || node.top === list.followedTop) return;
  list.followedTop = node.top;
  if (shownTop(list, height) !== node.top) scrollToRow(list, node.top, height);
}

// The list scrolled: rows keep their places among all rows, and those it shows are asked for.
function onScroll(list) {
  const known = views.get(list.viewId);
  const count = known?.node.count || 0;
  if (list.rowHeight && scrolledOver(list, count, list.rowHeight).ratio > 1) {
    placeRows(list, rowsOf(list), count, list.rowHeight);
  }
  askForRows(list);
}

// Asks the application for the rows this page shows when they are not all made, or when the
// person scrolled to another row.
function askForRows(list) {
  const known = views.get(list.viewId);
  if (!known || !list.isConnected || !list.rowHeight || list.clientHeight === 0) return;
  const node = known.node;
  const height = list.rowHeight;
  const top = Math.max(0, Math.min(Math.max(0, node.count - 1), shownTop(list, height)));
  const count = Math.min(maxSeenRows, Math.ceil(list.clientHeight / height) + 1);
  const made = top >= node.first && Math.min(top + count, node.count) <= node.first + node.made;
  if (top === node.top && made) return;
  const asked = list.asked;
  if (asked && asked.top === top && asked.count === count && !isHandled(asked.seq)) return;
  const sent = send({ type: 'rows', view: list.viewId, top, count });
  if (sent) {
    list.asked = { top, count, seq: sent };
    list.followedTop = top;
  }
}

// On a new socket no request for rows is on its way.
export function forgetAskedRows() {
  for (const known of views.values()) {
    if (known.kind === 'list') known.el.asked = null;
  }
}

// Rows are as high as their text: after the text size changed, each list measures a row again and
// keeps its top row.
export function measureRowsAgain() {
  for (const known of views.values()) {
    if (known.kind !== 'list') continue;
    const list = known.el;
    list.rowHeight = 0;
    list.style.removeProperty('--row-height');
    list.followedTop = undefined;
    listsToLayOut.add(list);
  }
  layOutLists();
}

function createList() {
  const list = el('div', 'list');
  list.setAttribute('role', 'listbox');
  // Its rows take the focus; Firefox would make the scrolling list a stop of its own before them.
  list.tabIndex = -1;
  // Gives the list the height of all its rows, so that it scrolls as if all were there.
  list.extent = el('div', 'list-extent');
  list.extent.setAttribute('aria-hidden', 'true');
  list.appendChild(list.extent);
  list.emptyLine = el('div', 'list-empty');
  list.emptyLine.hidden = true;
  list.appendChild(list.emptyLine);
  list.addEventListener('scroll', () => onScroll(list), { passive: true });
  rowResizes.observe(list);
  return list;
}

function updateList(view, node, told, whole, seen) {
  if (whole) {
    // Every row made: any other row element is gone.
    const rows = new Set((told.children || []).map((row) => draw(row, seen, null)));
    for (const row of rowsOf(view)) {
      if (!rows.has(row)) dropView(row);
    }
    for (const row of rows) if (row.parentNode !== view) view.appendChild(row);
  } else if (told.rows) {
    // Rows made in this turn come whole, rows moved to another item by their index alone.
    for (const row of told.rows) {
      if (row.kind) {
        const rowEl = draw(row, null, null);
        if (rowEl.parentNode !== view) view.appendChild(rowEl);
      } else {
        const known = views.get(row.id);
        if (known) known.node.index = row.index;
      }
    }
  }
  if (whole || 'first' in told) {
    const end = node.first + node.made;
    for (const row of rowsOf(view)) {
      const index = indexOf(row);
      if (!(index >= node.first && index < end)) dropView(row);
    }
  }
  listsToLayOut.add(view);
}

// Moves the focus to row `wanted` of the list (clamped to its rows); a row not drawn yet is
// scrolled into the list and takes the focus once drawn.
function focusRow(list, wanted) {
  const known = list && views.get(list.viewId);
  const count = known?.node.count || 0;
  if (!count) return;
  wanted = Math.max(0, Math.min(count - 1, wanted));
  const height = list.rowHeight || estimatedRowHeight;
  const { ratio, past } = scrolledOver(list, count, height);
  const top = wanted * height;
  if (top < past) list.scrollTop = top / ratio;
  else if (top + height > past + list.clientHeight)
    list.scrollTop = Math.ceil((top + height - list.clientHeight) / ratio);
  const next = rowsOf(list).find((each) => Number(each.dataset.index) === wanted);
  if (next) {
    next.focus();
    return;
  }
  list.focusWanted = wanted;
}

// The keys that move the focus among rows, and the row each goes to.
const rowMoves = {
  ArrowDown: (at) => at + 1,
  ArrowUp: (at) => at - 1,
  PageDown: (at, page) => at + page,
  PageUp: (at, page) => at - page,
  Home: () => 0,
  End: () => Infinity,
};

function createRow() {
  const row = el('div', 'row');
  row.setAttribute('role', 'option');
  row.tabIndex = 0;
  const choose = () => {
    if (!isDrawing() && row.listId) send({ type: 'select', view: row.listId, index: Number(row.dataset.index) });
  };
  row.addEventListener('click', choose);
  row.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose();
    } else if (event.key in rowMoves) {
      event.preventDefault();
      const list = row.parentNode;
      const page = Math.max(1, Math.floor(list.clientHeight / (list.rowHeight || estimatedRowHeight)) - 1);
      focusRow(list, rowMoves[event.key](Number(row.dataset.index), page));
    }
  });
  return row;
}

function updateRow(view) {
  const list = view.parentNode;
  if (list && list.viewId) listsToLayOut.add(list);
}

export const listKinds = {
  list: { create: createList, update: updateList },
  row: { create: createRow, update: updateRow, childAxis: () => 'vertical' },
};
