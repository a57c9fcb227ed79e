// Draws the application's key window from the states the server sends, and sends the person's
// touches back. Views are kept by id, so an entry being typed into keeps its caret across states.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token') || '';
  const $ = (id) => document.getElementById(id);
  const deviceEl = $('device');
  const holderEl = $('holder');
  const pagesEl = $('pages');
  const alertLayer = $('alert-layer');
  const offlineEl = $('offline');
  const linkEl = $('link');

  let socket = null;
  let retryDelay = 200;
  let seq = 0; // last sequence number sent
  let ack = 0; // last sequence number the application has handled
  let lastState = null;
  let applying = false; // events raised while drawing are not the person's
  let topPageId = null;
  let topDepth = 0;
  let shownAlertId = null;
  const views = new Map(); // view id -> { kind, el }
  const editing = new Map(); // entry id -> seq of the newest text or focus sent for it
  const waiters = []; // { seq, resolve, kind }

  // ---- socket ----

  // Half a surrogate pair (an entry can hold one) would go out as an escape that names no
  // character; it goes as U+FFFD instead, so the text still arrives.
  const wellFormed = (text) =>
    typeof text.toWellFormed === 'function'
      ? text.toWellFormed()
      : text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');

  function send(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return 0;
    message.seq = ++seq;
    socket.send(JSON.stringify(message, (key, value) => (typeof value === 'string' ? wellFormed(value) : value)));
    return seq;
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const ws = new WebSocket(`${scheme}//${location.host}/socket?token=${encodeURIComponent(token)}`);
    socket = ws;
    ws.onopen = () => {
      retryDelay = 200;
      // What was in flight on an earlier socket is settled by the state that follows.
      editing.clear();
      ack = 0;
      seq = 0;
      setOnline(true);
      sendVisibility();
    };
    ws.onmessage = (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (error) {
        return;
      }
      receive(message);
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      setOnline(false);
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 3000);
    };
  }

  function setOnline(online) {
    offlineEl.hidden = online;
    linkEl.textContent = online ? 'Connected' : 'Reconnecting…';
    if (!online && lastState) {
      offlineEl.textContent = 'Reconnecting… If the application was started again, open the address it printed.';
    }
    linkEl.dataset.online = String(online);
    document.body.dataset.connected = String(online);
  }

  function receive(message) {
    if (message.type === 'state') {
      ack = Math.max(ack, message.ack || 0);
      settleEditing();
      render(message.state);
    } else if (message.type === 'ack') {
      ack = Math.max(ack, message.ack || 0);
      settleEditing();
      // A touch the application did not take (a choice it refused): draw the last state again.
      if (lastState) render(lastState);
    } else if (message.type === 'pong') {
      resolveWaiters('pong', message.seq);
      return;
    }
    resolveWaiters('ack', ack);
  }

  function settleEditing() {
    for (const [id, sent] of editing) {
      if (sent <= ack) editing.delete(id);
    }
  }

  function resolveWaiters(kind, value) {
    for (let i = waiters.length - 1; i >= 0; --i) {
      const waiter = waiters[i];
      if (waiter.kind === kind && (kind === 'pong' ? waiter.seq === value : waiter.seq <= value)) {
        waiters.splice(i, 1);
        waiter.resolve();
      }
    }
  }

  function sendVisibility() {
    send({ type: 'visibility', visible: document.visibilityState === 'visible' });
  }

  // ---- drawing ----

  function render(state) {
    lastState = state;
    applying = true;
    try {
      document.body.dataset.foreground = String(state.foreground !== false);
      deviceEl.dataset.depth = String(state.depth);
      const seen = new Set();
      if (state.page) {
        const pageEl = draw(state.page, seen, null);
        if (state.page.id !== topPageId) present(pageEl, state.depth > topDepth && topPageId !== null);
        topPageId = state.page.id;
        topDepth = state.depth;
        document.title = state.page.title ? `${state.page.title} · Device screen` : 'Device screen';
      } else {
        pagesEl.replaceChildren();
        topPageId = null;
      }
      for (const id of [...views.keys()]) {
        if (!seen.has(id)) views.delete(id);
      }
      drawAlert(state.alert);
    } finally {
      applying = false;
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
      for (const el of previous) el.remove();
    };
    if (slide && !matchMedia('(prefers-reduced-motion: reduce)').matches) {
      pageEl.classList.add('presenting');
      pageEl.addEventListener('animationend', done, { once: true });
      setTimeout(done, 600);
    } else {
      done();
    }
  }

  const creators = {
    page: () => el('section', 'page'),
    stack: () => el('div', 'stack'),
    label: () => el('div', 'label'),
    entry: createEntry,
    button: createButton,
    picker: createPicker,
    image: createImage,
    busy: createBusy,
    list: () => {
      const list = el('div', 'list');
      list.setAttribute('role', 'listbox');
      return list;
    },
    row: createRow,
  };

  const updaters = {
    page(view, node, seen) {
      view.setAttribute('aria-label', node.title || '');
      drawChildren(view, node, seen, 'vertical');
    },
    stack(view, node, seen) {
      view.classList.toggle('horizontal', node.axis === 'horizontal');
      view.style.gap = `${Math.max(0, Number(node.spacing) || 0)}px`;
      drawChildren(view, node, seen, node.axis);
    },
    label(view, node) {
      if (view.textContent !== node.text) view.textContent = node.text;
      view.style.color = node.color || '';
      view.dataset.size = node.size;
      view.classList.toggle('bold', !!node.bold);
      view.classList.toggle('italic', !!node.italic);
      view.style.textAlign = node.textAlign === 'end' ? 'end' : node.textAlign;
    },
    entry(view, node) {
      view.placeholder = node.placeholder;
      view.disabled = !node.enabled;
      // While the application has not yet seen the person's newest edit, the field shows it.
      if (!editing.has(node.id)) {
        if (view.value !== node.text) view.value = node.text;
        if (node.focused && document.activeElement !== view) view.focus({ preventScroll: false });
        if (!node.focused && document.activeElement === view) view.blur();
      }
    },
    button(view, node) {
      if (view.textContent !== node.text) view.textContent = node.text;
      view.disabled = !node.enabled;
    },
    picker(view, node) {
      const items = JSON.stringify([node.title, node.items]);
      if (view.dataset.items !== items) {
        const options = [option('-1', node.title || 'Choose…')];
        options[0].disabled = true;
        options[0].hidden = true;
        node.items.forEach((item, index) => options.push(option(String(index), item ?? '')));
        view.replaceChildren(...options);
        view.dataset.items = items;
      }
      view.disabled = !node.enabled;
      const selected = node.selected >= 0 && node.selected < node.items.length ? node.selected : -1;
      if (view.value !== String(selected)) view.value = String(selected);
      view.classList.toggle('empty', selected < 0);
      // The application hands the focus to a picker (a missing choice): draw it once, when it comes.
      if (node.focused && !view.focusedByApp && document.activeElement !== view) view.focus();
      view.focusedByApp = !!node.focused;
      view.setAttribute('aria-label', node.title || node.name || 'Picker');
    },
    image(view, node) {
      const source = /^(https?:|data:image\/)/i.test(node.source) ? node.source : '';
      if (source) {
        if (view.getAttribute('src') !== source) view.src = source;
      } else {
        view.removeAttribute('src');
      }
      view.hidden = !source;
    },
    busy(view, node) {
      view.hidden = !node.busy;
      view.setAttribute('aria-busy', String(!!node.busy));
    },
    list(view, node, seen) {
      drawChildren(view, node, seen, 'vertical');
      [...view.children].forEach((row, index) => {
        row.dataset.index = String(index);
        row.listId = node.id;
        const selected = index === node.selected;
        row.classList.toggle('selected', selected);
        row.setAttribute('aria-selected', String(selected));
      });
    },
    row(view, node, seen) {
      drawChildren(view, node, seen, 'vertical');
    },
  };

  function draw(node, seen, parentAxis) {
    seen.add(node.id);
    let known = views.get(node.id);
    if (!known || known.kind !== node.kind) {
      const create = creators[node.kind] || (() => el('div', 'unknown'));
      known = { kind: node.kind, el: create() };
      known.el.viewId = node.id;
      views.set(node.id, known);
    }
    const view = known.el;
    view.dataset.kind = node.kind;
    if (node.name) view.dataset.name = node.name;
    else delete view.dataset.name;
    layout(view, node, parentAxis);
    const update = updaters[node.kind];
    if (update) update(view, node, seen);
    return view;
  }

  function drawChildren(container, node, seen, axis) {
    const wanted = (node.children || []).map((child) => draw(child, seen, axis));
    wanted.forEach((child, index) => {
      if (container.children[index] !== child) container.insertBefore(child, container.children[index] || null);
    });
    while (container.children.length > wanted.length) container.lastElementChild.remove();
  }

  // Placement: the alignment across the stack and whether the view takes spare room along it.
  function layout(view, node, axis) {
    if (!axis) return;
    const across = axis === 'horizontal' ? node.y : node.x;
    const along = axis === 'horizontal' ? node.x : node.y;
    const align = { start: 'flex-start', center: 'center', end: 'flex-end', fill: 'stretch' };
    view.style.alignSelf = (across && align[across.align]) || 'stretch';
    view.style.flexGrow = along && along.grow ? '1' : '';
  }

  // One alert after another: the first goes away before the next comes, as on the device.
  const alertGap = 250;
  let alertGoneAt = -Infinity;
  let pendingAlertId = null;
  let alertTimer = null;

  function drawAlert(alert) {
    const id = alert ? alert.id : null;
    if (id === shownAlertId || (id !== null && id === pendingAlertId)) return;
    clearTimeout(alertTimer);
    pendingAlertId = null;
    if (shownAlertId !== null) alertGoneAt = performance.now();
    shownAlertId = null;
    alertLayer.replaceChildren();
    alertLayer.hidden = !alert;
    if (!alert) return;
    const wait = alertGoneAt + alertGap - performance.now();
    if (wait <= 0) {
      showAlert(alert);
      return;
    }
    pendingAlertId = id;
    alertTimer = setTimeout(() => {
      pendingAlertId = null;
      showAlert(alert);
    }, wait);
  }

  function showAlert(alert) {
    shownAlertId = alert.id;
    const dialog = el('div', 'alert');
    dialog.setAttribute('role', 'alertdialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.dataset.alert = String(alert.id);
    const title = el('h2', 'alert-title');
    title.id = `alert-title-${alert.id}`;
    title.textContent = alert.title;
    const message = el('p', 'alert-message');
    message.id = `alert-message-${alert.id}`;
    message.textContent = alert.message;
    dialog.setAttribute('aria-labelledby', title.id);
    dialog.setAttribute('aria-describedby', message.id);
    const buttons = el('div', 'alert-buttons');
    buttons.classList.toggle('stacked', alert.buttons.length > 2);
    alert.buttons.forEach((button, index) => {
      const b = el('button', 'alert-button');
      b.type = 'button';
      b.textContent = button.text;
      b.dataset.role = button.role;
      b.addEventListener('click', () => {
        for (const other of buttons.children) other.disabled = true;
        send({ type: 'answer', alert: alert.id, index });
      });
      buttons.appendChild(b);
    });
    dialog.append(title, message, buttons);
    alertLayer.replaceChildren(dialog);
    alertLayer.hidden = false;
    const preferred = buttons.querySelector('[data-role="cancel"]') || buttons.lastElementChild;
    // The field that loses the focus to the alert is the drawing's doing, not the person's.
    const drawing = applying;
    applying = true;
    try {
      if (preferred) preferred.focus({ preventScroll: true });
    } finally {
      applying = drawing;
    }
  }

  // ---- controls ----

  function el(tag, className) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    return element;
  }

  function option(value, text) {
    const element = document.createElement('option');
    element.value = value;
    element.textContent = text;
    return element;
  }

  function createEntry() {
    const input = el('input', 'entry');
    input.type = 'text';
    input.autocomplete = 'off';
    input.spellcheck = false;
    const edit = (message) => {
      if (applying) return;
      const sent = send(message);
      if (sent) editing.set(input.viewId, sent);
    };
    input.addEventListener('focus', () => edit({ type: 'focus', view: input.viewId }));
    input.addEventListener('input', () => edit({ type: 'text', view: input.viewId, text: input.value }));
    input.addEventListener('blur', () => {
      if (input.isConnected) edit({ type: 'unfocus', view: input.viewId });
    });
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') input.blur();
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

  function createPicker() {
    const select = el('select', 'picker');
    select.addEventListener('change', () => {
      if (!applying) send({ type: 'choose', view: select.viewId, index: Number(select.value) });
    });
    return select;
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
    busy.setAttribute('aria-label', 'Busy');
    for (let i = 0; i < 12; ++i) {
      const spoke = el('span', 'spoke');
      spoke.style.transform = `rotate(${i * 30}deg)`;
      spoke.style.animationDelay = `${(i - 12) / 12}s`;
      busy.appendChild(spoke);
    }
    return busy;
  }

  function createRow() {
    const row = el('div', 'row');
    row.setAttribute('role', 'option');
    row.tabIndex = 0;
    const choose = () => {
      if (!applying && row.listId) send({ type: 'select', view: row.listId, index: Number(row.dataset.index) });
    };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        choose();
      }
    });
    return row;
  }

  // ---- the frame around the screen ----

  function fit() {
    const width = deviceEl.offsetWidth;
    const height = deviceEl.offsetHeight;
    const stage = $('stage');
    const room = Math.min((stage.clientWidth - 32) / width, (stage.clientHeight - 32) / height);
    // Below half size it stops shrinking and the stage scrolls instead.
    const scale = Math.max(0.5, Math.min(1, room));
    deviceEl.style.transform = `scale(${scale})`;
    holderEl.style.width = `${width * scale}px`;
    holderEl.style.height = `${height * scale}px`;
  }

  function chooseDevice(kind) {
    deviceEl.dataset.device = kind;
    for (const button of document.querySelectorAll('[data-device-choice]')) {
      button.setAttribute('aria-checked', String(button.dataset.deviceChoice === kind));
    }
    try {
      localStorage.setItem('device-screen-size', kind);
    } catch (error) {
      // storage may be off; the choice then lasts for this page only
    }
    fit();
  }

  function tick() {
    const now = new Date();
    $('clock').textContent = `${now.getHours()}:${String(now.getMinutes()).padStart(2, '0')}`;
  }

  for (const button of document.querySelectorAll('[data-device-choice]')) {
    button.addEventListener('click', () => chooseDevice(button.dataset.deviceChoice));
  }
  let saved = 'phone';
  try {
    saved = localStorage.getItem('device-screen-size') === 'tablet' ? 'tablet' : 'phone';
  } catch (error) {
    saved = 'phone';
  }
  chooseDevice(saved);
  window.addEventListener('resize', fit);
  document.addEventListener('visibilitychange', sendVisibility);
  tick();
  setInterval(tick, 10000);
  setOnline(false);
  connect();

  // For measurements and tests: round trips over the socket, and waiting for a handled touch.
  window.deviceScreen = {
    get lastSent() {
      return seq;
    },
    ping() {
      const started = performance.now();
      return new Promise((resolve) => {
        const sent = send({ type: 'ping' });
        waiters.push({ kind: 'pong', seq: sent, resolve: () => resolve(performance.now() - started) });
      });
    },
    // Resolves once the application has handled message `sent` and its outcome is drawn.
    handled(sent) {
      if (sent <= ack) return Promise.resolve();
      return new Promise((resolve) => waiters.push({ kind: 'ack', seq: sent, resolve }));
    },
  };
})();
