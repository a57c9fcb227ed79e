// The views of the application's window, kept by id: a view's element is made once and drawn
// again from its members whenever they change, so an entry being typed into keeps its caret.
// Lists and pickers add their own kinds (lists.js, pickers.js).

import { el, placed, setAttribute, setOwnText } from './dom.js?token=__TOKEN__';
import { isHandled, send } from './connection.js?token=__TOKEN__';
import { announce } from './names.js?token=__TOKEN__';
import { pageText } from './language.js?token=__TOKEN__';

// view id -> { kind, el, node, axis }: node holds the view's members as last told (no children),
// axis the stack it is laid out in.
export const views = new Map();
const editing = new Map(); // entry id -> seq of the newest text or focus sent for it
let applying = false; // events raised while drawing are not the person's

// Runs `work` as drawing: what it makes happen (a focus, a change) is not sent as the person's.
export function asDrawing(work) {
  const before = applying;
  applying = true;
  try {
    work();
  } finally {
    applying = before;
  }
}

export const isDrawing = () => applying;

// The edits the application has handled no longer hold their fields' texts.
export function settleEdits() {
  for (const [id, sent] of editing) {
    if (isHandled(sent)) editing.delete(id);
  }
}

// On a new socket nothing is in flight.
export function forgetEdits() {
  editing.clear();
}

// A field of one line whose text, and hint, wraps at large text sizes rather than being cut off.
function createEntry() {
  const input = el('textarea', 'entry');
  input.rows = 1;
  input.autocomplete = 'off';
  input.spellcheck = false;
  const edit = (message) => {
    if (applying) return;
    const sent = send(message);
    if (sent) editing.set(input.viewId, sent);
  };
  input.addEventListener('focus', () => edit({ type: 'focus', view: input.viewId }));
  input.addEventListener('input', () => {
    // Line breaks pasted in are dropped, as a one-line field does.
    if (/[\r\n]/.test(input.value)) {
      const before = input.value.slice(0, input.selectionStart).replace(/[\r\n]/g, '');
      input.value = before + input.value.slice(input.selectionStart).replace(/[\r\n]/g, '');
      input.setSelectionRange(before.length, before.length);
    }
    edit({ type: 'text', view: input.viewId, text: input.value });
  });
  input.addEventListener('blur', () => {
    if (input.isConnected) edit({ type: 'unfocus', view: input.viewId });
  });
  // Return moves on to the page's next field that takes text, as a phone's Next key does; after
  // the last one it closes the keyboard.
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      const fields = [...(input.closest('.page')?.querySelectorAll('.entry:not([readonly])') ?? [])];
      const next = fields[fields.indexOf(input) + 1];
      if (next) next.focus();
      else input.blur();
    }
  });
  return input;
}

function createButton() {
  const button = el('button', 'button');
  button.type = 'button';
  button.addEventListener('click', () => {
    if (!applying) send({ type: 'tap', view: button.viewId });
  });
  return button;
}

function createImage() {
  const image = el('img', 'image');
  image.alt = '';
  image.referrerPolicy = 'no-referrer';
  image.decoding = 'async';
  image.addEventListener('error', () => image.classList.add('broken'));
  image.addEventListener('load', () => image.classList.remove('broken'));
  return image;
}

function createBusy() {
  const busy = el('div', 'busy');
  busy.setAttribute('role', 'progressbar');
  busy.setAttribute('aria-label', pageText('loading'));
  for (let i = 0; i < 12; ++i) {
    const spoke = el('span', 'spoke');
    spoke.style.transform = `rotate(${i * 30}deg)`;
    spoke.style.animationDelay = `${(i - 12) / 12}s`;
    busy.appendChild(spoke);
  }
  return busy;
}

// Each kind of view: `create` makes its element; `update` draws it from its members (`node`) and
// from what the message said of it (`told`: the whole view, or only what changed); `childAxis`,
// for a container, the axis it lays its children out along.
const kinds = new Map(
  Object.entries({
    page: {
      create: () => el('section', 'page'),
      update(view, node) {
        view.setAttribute('aria-label', node.title || '');
      },
      childAxis: () => 'vertical',
    },
    stack: {
      create: () => el('div', 'stack'),
      update(view, node) {
        view.classList.toggle('horizontal', node.axis === 'horizontal');
        // A stack that says what it is (a screen's content, a row of buttons) is spaced by the
        // look; another by its own spacing.
        const role = node.role && node.role !== 'plain' ? node.role : '';
        setData(view, 'role', role);
        // A centred row of views stays centred when they go on more lines.
        view.style.justifyContent = node.axis === 'horizontal' && node.x?.align === 'center' ? 'center' : '';
        view.style.gap = role ? '' : `${Math.max(0, Number(node.spacing) || 0)}px`;
        if (role === 'buttons' && node.axis === 'horizontal') buttonRows.observe(view);
        else buttonRows.unobserve(view);
      },
      childAxis: (node) => node.axis,
    },
    // What a view's look leaves out is as a new view has it: no colour of its own, normal size,
    // start alignment, filling its place.
    label: {
      create: () => el('div', 'label'),
      update(view, node) {
        setOwnText(view, node.text);
        view.style.color = colour(node.color);
        view.dataset.size = node.size || 'normal';
        const role = node.role && node.role !== 'plain' ? roleNames[node.role] || '' : '';
        setData(view, 'role', role);
        // A screen's title (or large text) is its heading for screen readers, a part's heading
        // the next level.
        if (role === 'heading') {
          setAttribute(view, 'role', 'heading');
          setAttribute(view, 'aria-level', '2');
        } else if (role === 'title' || node.size === 'large') {
          setAttribute(view, 'role', 'heading');
          setAttribute(view, 'aria-level', '1');
        } else {
          view.removeAttribute('role');
          view.removeAttribute('aria-level');
        }
        view.classList.toggle('bold', !!node.bold);
        view.classList.toggle('italic', !!node.italic);
        view.style.textAlign = role ? '' : node.textAlign || 'start';
      },
    },
    entry: {
      create: createEntry,
      update(view, node) {
        view.placeholder = node.placeholder;
        // A field that takes no edits shows a value to read: drawn read-only, its text in the
        // colours of text (a disabled field's would be too faint to read), and out of the tab order.
        view.readOnly = !node.enabled;
        view.tabIndex = node.enabled ? 0 : -1;
        // The most characters the field takes, as the application says; none: no limit.
        if (node.limit > 0) view.maxLength = node.limit;
        else view.removeAttribute('maxlength');
        // While the application has not yet seen the person's newest edit, the field shows it.
        if (!editing.has(node.id)) {
          if (view.value !== node.text) view.value = node.text;
          if (node.focused && document.activeElement !== view) view.focus({ preventScroll: false });
          if (!node.focused && document.activeElement === view) view.blur();
        }
      },
    },
    button: {
      create: createButton,
      update(view, node) {
        if (view.textContent !== node.text) view.textContent = node.text;
        view.disabled = !node.enabled;
        setData(view, 'destroys', node.destroys ? 'true' : '');
      },
    },
    image: {
      create: createImage,
      update(view, node) {
        const source = /^(https?:|data:image\/)/i.test(node.source) ? node.source : '';
        if (source) {
          if (view.getAttribute('src') !== source) view.src = source;
        } else {
          view.removeAttribute('src');
        }
        view.hidden = !source;
        // The application says what its picture shows; nothing shown, nothing said.
        const name = source ? node.description || '' : '';
        if (view.alt !== name) view.alt = name;
      },
    },
    busy: {
      create: createBusy,
      update(view, node) {
        const busy = !!node.busy;
        // Said when it starts and when it stops, not when a page is drawn with it at rest.
        if (view.wasBusy !== undefined && view.wasBusy !== busy) announce(pageText(busy ? 'loading' : 'done'));
        view.wasBusy = busy;
        view.hidden = !busy;
        view.setAttribute('aria-busy', String(busy));
      },
    },
  }),
);

// A label's role as the look names it.
const roleNames = { title: 'title', heading: 'heading', fieldLabel: 'field-label', note: 'note' };

// A colour the application names is one of the look's named colours, which follow the device's
// appearance; one given as #rrggbb is drawn as it is.
function colour(value) {
  if (!value) return '';
  if (value.startsWith('#')) return value;
  return `var(--${value.replace(/[A-Z]/g, (capital) => `-${capital.toLowerCase()}`)})`;
}

function setData(view, key, value) {
  if (value) {
    if (view.dataset[key] !== value) view.dataset[key] = value;
  } else {
    delete view.dataset[key];
  }
}

// A row of buttons shows them side by side, each as wide as the others, while every text fits
// on one line so; else one under the other. It is measured again whenever its size changes (the
// screen's width, the text size, the language).
const buttonRows = new ResizeObserver((entries) => {
  for (const entry of entries) fitButtons(entry.target);
});

function fitButtons(row) {
  const buttons = [...row.children].filter((child) => child.classList.contains('button'));
  if (!row.isConnected || !buttons.length) return;
  row.dataset.measuring = 'true';
  const widest = Math.max(...buttons.map((button) => button.offsetWidth));
  delete row.dataset.measuring;
  const gap = parseFloat(getComputedStyle(row).columnGap) || 0;
  row.classList.toggle('stacked', widest * buttons.length + gap * (buttons.length - 1) > row.clientWidth);
}

// A kind the page does not know is drawn as an empty box.
const unknownKind = { create: () => el('div', 'unknown') };

const kindOf = (name) => kinds.get(name) || unknownKind;

export function addKinds(more) {
  for (const [name, kind] of Object.entries(more)) kinds.set(name, kind);
}

// The members of a told view, without what it holds.
export function members(told) {
  const node = {};
  for (const key in told) {
    if (key !== 'children' && key !== 'rows' && key !== 'items') node[key] = told[key];
  }
  return node;
}

export function update(known, told, whole, seen) {
  const view = known.el;
  const node = known.node;
  view.dataset.kind = known.kind;
  if (node.name) view.dataset.name = node.name;
  else delete view.dataset.name;
  layout(view, node, known.axis);
  kindOf(known.drawnAs).update?.(view, node, told, whole, seen);
}

// The kind a view is drawn as: a kind may be drawn another way by what it says of itself (a
// picker of many items as a list); the application then sends it whole.
const drawnAs = (told) => kindOf(told.kind).drawnAs?.(told) || told.kind;

// Draws a whole view with all it holds; `seen` collects the ids drawn when the whole page is.
export function draw(told, seen, axis) {
  if (seen) seen.add(told.id);
  let known = views.get(told.id);
  const as = drawnAs(told);
  if (!known || known.kind !== told.kind || known.drawnAs !== as) {
    const old = known?.el;
    known = { kind: told.kind, drawnAs: as, el: kindOf(as).create() };
    known.el.viewId = told.id;
    views.set(told.id, known);
    // Drawn another way in its place (a change of it alone is not placed again).
    if (old) {
      old.ownForm?.remove();
      if (placed(old).isConnected) placed(old).replaceWith(placed(known.el));
    }
  }
  known.axis = axis;
  known.node = members(told);
  update(known, told, true, seen);
  const along = kindOf(told.kind).childAxis;
  if (along) drawChildren(known.el, told.children || [], seen, along(told));
  return placed(known.el);
}

function drawChildren(container, children, seen, axis) {
  const wanted = children.map((child) => draw(child, seen, axis));
  wanted.forEach((child, index) => {
    if (container.children[index] !== child) container.insertBefore(child, container.children[index] || null);
  });
  while (container.children.length > wanted.length) dropView(container.lastElementChild);
}

// Removes a view's element; it and what it held are forgotten, and each picker in it takes its
// own form with it.
export function dropView(element) {
  for (const each of [element, ...element.querySelectorAll('*')]) {
    if (each.viewId && views.get(each.viewId)?.el === each) views.delete(each.viewId);
    each.ownForm?.remove();
  }
  element.remove();
}

// Placement: the alignment across the stack and whether the view takes spare room along it.
function layout(view, node, axis) {
  if (!axis) return;
  view = placed(view);
  const across = axis === 'horizontal' ? node.y : node.x;
  const along = axis === 'horizontal' ? node.x : node.y;
  const align = { start: 'flex-start', center: 'center', end: 'flex-end', fill: 'stretch' };
  view.style.alignSelf = (across && align[across.align]) || 'stretch';
  view.style.flexGrow = along && along.grow ? '1' : '';
}
