// Draws the application's key window: the whole window once when the page joins, then each loop
// turn's changes of it: another top page whole, else only the views that changed.

import { byId } from './dom.js?token=__TOKEN__';
import { asDrawing, draw, members, settleEdits, update, views } from './views.js?token=__TOKEN__';
import { layOutLists } from './lists.js?token=__TOKEN__';
import { releaseForms } from './pickers.js?token=__TOKEN__';
import { nameViews } from './names.js?token=__TOKEN__';
import { drawAlert } from './alerts.js?token=__TOKEN__';
import { takeTextSize } from './text-size.js?token=__TOKEN__';
import { takeAppearance } from './appearance.js?token=__TOKEN__';
import { takeLanguage } from './language.js?token=__TOKEN__';

const deviceEl = byId('device');
const pagesEl = byId('pages');
let topPageId = null;
let topDepth = 0;

// Draws what the application's message says: the whole window, its changes, or, for a touch it
// did not take (a choice it refused), what it holds again.
export function received(message) {
  settleEdits();
  asDrawing(() => {
    if (message.type === 'state') drawWindow(message.state);
    else if (message.type === 'change') applyChanges(message);
    else redrawAll();
    layOutLists();
    nameViews();
  });
}

// The whole window, as a page that joins first draws it.
function drawWindow(state) {
  setForeground(state.foreground);
  takeTextSize(state.textSize);
  takeAppearance(state.appearance);
  takeLanguage(state.language, state.direction, state.texts);
  drawPage(state.page, state.depth);
  drawAlert(state.alert);
}

// One loop turn's changes.
function applyChanges(message) {
  if ('foreground' in message) setForeground(message.foreground);
  if ('textSize' in message) takeTextSize(message.textSize);
  if ('appearance' in message) takeAppearance(message.appearance);
  if ('language' in message) takeLanguage(message.language, message.direction, message.texts);
  if ('page' in message) drawPage(message.page, message.depth);
  if ('alert' in message) drawAlert(message.alert);
  for (const change of message.views || []) {
    const known = views.get(change.id);
    if (!known) continue;
    if (change.kind) {
      draw(change, null, known.axis); // its content was set: drawn anew with all it holds
    } else {
      Object.assign(known.node, members(change));
      update(known, change, false, null);
    }
  }
}

function redrawAll() {
  for (const known of views.values()) update(known, {}, false, null);
}

function setForeground(foreground) {
  document.body.dataset.foreground = String(foreground !== false);
}

function drawPage(page, depth) {
  deviceEl.dataset.depth = String(depth);
  const seen = new Set();
  if (page) {
    const pageEl = draw(page, seen, null);
    if (page.id !== topPageId) present(pageEl, depth > topDepth && topPageId !== null);
    topPageId = page.id;
    topDepth = depth;
    document.title = page.title ? `${page.title} · Device screen` : 'Device screen';
  } else {
    for (const child of pagesEl.children) releaseForms(child);
    pagesEl.replaceChildren();
    topPageId = null;
  }
  for (const id of [...views.keys()]) {
    if (!seen.has(id)) views.delete(id);
  }
}

// A new top page: presented modally, it slides up over the one below.
function present(pageEl, slide) {
  const previous = [...pagesEl.children].filter((el) => el !== pageEl);
  for (const el of previous) {
    delete el.dataset.top;
    el.inert = true;
  }
  pageEl.dataset.top = 'true';
  pageEl.inert = false;
  pagesEl.appendChild(pageEl);
  const done = () => {
    pageEl.classList.remove('presenting');
    for (const el of previous) {
      releaseForms(el);
      el.remove();
    }
  };
  if (slide && !matchMedia('(prefers-reduced-motion: reduce)').matches) {
    pageEl.classList.add('presenting');
    pageEl.addEventListener('animationend', done, { once: true });
    setTimeout(done, 600);
  } else {
    done();
  }
}
