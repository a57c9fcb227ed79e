// Draws the application's key window: the whole window once when the page joins, then each loop
// turn's changes of it, and sends the person's touches back. Views are kept by id, so an entry
// being typed into keeps its caret across changes. A list has the height of all its rows, but only
// the rows around the ones seen are drawn; the page tells the application which rows it shows.
'use strict';

(() => {
  const token = new URLSearchParams(location.search).get('token') || '';
  const $ = (id) => document.getElementById(id);
  const deviceEl = $('device');
  const screenEl = $('screen');
  const holderEl = $('holder');
  const pagesEl = $('pages');
  const alertLayer = $('alert-layer');
  const offlineEl = $('offline');
  const linkEl = $('link');
  const announcerEl = $('announcer');

  let socket = null;
  let retryDelay = 200;
  let seq = 0; // last sequence number sent
  let ack = 0; // last sequence number the application has handled
  let drawnOnce = false;
  let applying = false; // events raised while drawing are not the person's
  let topPageId = null;
  let topDepth = 0;
  let shownAlertId = null;
  let textSizeSent = 0; // seq of this page's newest text-size choice
  // view id -> { kind, el, node, axis }: node holds the view's members as last told (no children),
  // axis the stack it is laid out in.
  const views = new Map();
  const editing = new Map(); // entry id -> seq of the newest text or focus sent for it
  const waiters = []; // { seq, resolve, kind }
  const listsToLayOut = new Set();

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
      for (const known of views.values()) {
        if (known.kind === 'list') known.el.asked = null;
      }
      ack = 0;
      seq = 0;
      textSizeSent = 0;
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
    if (!online && drawnOnce) {
      offlineEl.textContent = 'Reconnecting… If the application was started again, open the address it printed.';
    }
    linkEl.dataset.online = String(online);
    document.body.dataset.connected = String(online);
  }

  function receive(message) {
    if (message.type === 'state') {
      ack = Math.max(ack, message.ack || 0);
      settleEditing();
      whileDrawing(() => drawWindow(message.state));
    } else if (message.type === 'change') {
      ack = Math.max(ack, message.ack || 0);
      settleEditing();
      whileDrawing(() => applyChanges(message));
    } else if (message.type === 'ack') {
      ack = Math.max(ack, message.ack || 0);
      settleEditing();
      // A touch the application did not take (a choice it refused): draw what it holds again.
      whileDrawing(redrawAll);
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

  function whileDrawing(work) {
    applying = true;
    try {
      work();
      layOutLists();
      nameViews();
    } finally {
      applying = false;
    }
  }

  // The whole window, as a page that joins first draws it.
  function drawWindow(state) {
    drawnOnce = true;
    setForeground(state.foreground);
    takeTextSize(state.textSize);
    drawPage(state.page, state.depth);
    drawAlert(state.alert);
  }

  // One loop turn's changes: another top page whole, else only the views that changed.
  function applyChanges(message) {
    if ('foreground' in message) setForeground(message.foreground);
    if ('textSize' in message) takeTextSize(message.textSize);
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

  const creators = {
    page: () => el('section', 'page'),
    stack: () => el('div', 'stack'),
    label: () => el('div', 'label'),
    entry: createEntry,
    button: createButton,
    picker: createPicker,
    image: createImage,
    busy: createBusy,
    list: createList,
    row: createRow,
  };

  // The axis a container lays its children out along.
  const childAxis = {
    page: () => 'vertical',
    stack: (node) => node.axis,
    row: () => 'vertical',
  };

  // Each draws a view from its members (`node`); `told` is what the message said of it (the whole
  // view, or only what changed).
  const updaters = {
    page(view, node) {
      view.setAttribute('aria-label', node.title || '');
    },
    stack(view, node) {
      view.classList.toggle('horizontal', node.axis === 'horizontal');
      // A centred row of views stays centred when they go on more lines.
      view.style.justifyContent = node.axis === 'horizontal' && node.x?.align === 'center' ? 'center' : '';
      view.style.gap = `${Math.max(0, Number(node.spacing) || 0)}px`;
    },
    // What a view's look leaves out is as a new view has it: no colour of its own, normal size,
    // start alignment, filling its place.
    label(view, node) {
      if (view.textContent !== node.text) view.textContent = node.text;
      view.style.color = node.color || '';
      view.dataset.size = node.size || 'normal';
      // Large text is a screen's title: screen readers find it as the heading.
      if (node.size === 'large') {
        setAttribute(view, 'role', 'heading');
        setAttribute(view, 'aria-level', '1');
      } else {
        view.removeAttribute('role');
        view.removeAttribute('aria-level');
      }
      view.classList.toggle('bold', !!node.bold);
      view.classList.toggle('italic', !!node.italic);
      view.style.textAlign = node.textAlign || 'start';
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
    picker(view, node, told, whole) {
      // The items come once; later only those added, from `itemsFrom` on.
      if (told.items) setOptions(view, told.items, whole ? 0 : told.itemsFrom || 0);
      // A select whose options are touched is read again by the browser's form filling, all its
      // options: only what really changed is set.
      const title = node.title || 'Choose…';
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
      const busy = !!node.busy;
      // Said when it starts and when it stops, not when a page is drawn with it at rest.
      if (view.wasBusy !== undefined && view.wasBusy !== busy) announce(busy ? 'Loading' : 'Done');
      view.wasBusy = busy;
      view.hidden = !busy;
      view.setAttribute('aria-busy', String(busy));
    },
    list(view, node, told, whole, seen) {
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
    },
    row(view) {
      const list = view.parentNode;
      if (list && list.viewId) listsToLayOut.add(list);
    },
  };

  // The members of a told view, without what it holds.
  function members(told) {
    const node = {};
    for (const key in told) {
      if (key !== 'children' && key !== 'rows' && key !== 'items') node[key] = told[key];
    }
    return node;
  }

  function update(known, told, whole, seen) {
    const view = known.el;
    const node = known.node;
    view.dataset.kind = known.kind;
    if (node.name) view.dataset.name = node.name;
    else delete view.dataset.name;
    layout(view, node, known.axis);
    const updater = updaters[known.kind];
    if (updater) updater(view, node, told, whole, seen);
  }

  // Draws a whole view with all it holds; `seen` collects the ids drawn when the whole page is.
  function draw(told, seen, axis) {
    if (seen) seen.add(told.id);
    let known = views.get(told.id);
    if (!known || known.kind !== told.kind) {
      const create = creators[told.kind] || (() => el('div', 'unknown'));
      known = { kind: told.kind, el: create() };
      known.el.viewId = told.id;
      views.set(told.id, known);
    }
    known.axis = axis;
    known.node = members(told);
    update(known, told, true, seen);
    const along = childAxis[told.kind];
    if (along) drawChildren(known.el, told.children || [], seen, along(told));
    return placed(known.el);
  }

  // The element that holds a view's place in its container: a picker's is the box around it.
  const placed = (view) => view.box || view;

  function drawChildren(container, children, seen, axis) {
    const wanted = children.map((child) => draw(child, seen, axis));
    wanted.forEach((child, index) => {
      if (container.children[index] !== child) container.insertBefore(child, container.children[index] || null);
    });
    while (container.children.length > wanted.length) dropView(container.lastElementChild);
  }

  // Removes a view's element; it and what it held are forgotten.
  function dropView(element) {
    for (const each of [element, ...element.querySelectorAll('*')]) {
      if (each.viewId && views.get(each.viewId)?.el === each) views.delete(each.viewId);
    }
    element.ownForm?.remove();
    releaseForms(element);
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

  // ---- names for screen readers ----

  function announce(text) {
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
  function nameViews() {
    const top = pagesEl.querySelector('[data-top]');
    if (!top) return;
    for (const view of top.querySelectorAll('.entry, .picker, .list, .busy')) {
      const label = labelBefore(view);
      if (label) {
        if (!label.id) label.id = `view-${label.viewId}`;
        setAttribute(view, 'aria-labelledby', label.id);
        view.removeAttribute('aria-label');
      } else {
        view.removeAttribute('aria-labelledby');
        const fallback =
          view.placeholder || view.titleOption?.textContent || (view.classList.contains('busy') ? 'Loading' : 'List');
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
      const picker = next.querySelector(':scope > .picker');
      if (picker) {
        if (picker.selectedIndex > 0) return `Picture of ${picker.options[picker.selectedIndex].textContent}`;
        break;
      }
    }
    const label = labelBefore(image);
    return label ? shownText(label) : 'Picture';
  }

  function setAttribute(element, name, value) {
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }

  // ---- lists: only the rows around the ones seen exist; the list has the height of all ----

  const estimatedRowHeight = 60;
  const maxSeenRows = 500;
  const rowResizes = new ResizeObserver((entries) => {
    for (const entry of entries) askForRows(entry.target);
  });

  function rowsOf(list) {
    return [...list.children].filter((child) => child.classList.contains('row'));
  }

  function indexOf(row) {
    return views.get(row.viewId)?.node.index ?? -1;
  }

  function layOutLists() {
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
    const height = list.rowHeight || estimatedRowHeight;
    list.extent.style.height = `${count * height}px`;
    for (const row of rows) {
      const index = indexOf(row);
      row.style.top = `${index * height}px`;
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
    const rowsHigh = (rows) => `${Math.max(44, rows * height + 1)}px`;
    // At large text sizes a few rows can be taller than the page: the list keeps room for the
    // rest of the page.
    const pageHigh = list.closest('.page')?.clientHeight || Infinity;
    const atMost = (rows) => Math.min(count, Math.max(1, Math.min(rows, Math.floor((pageHigh * 0.6) / height))));
    list.style.flexBasis = grows ? '0px' : '';
    list.style.minHeight = grows ? rowsHigh(atMost(3)) : '';
    list.style.maxHeight = grows ? rowsHigh(count) : '';
    list.style.height = grows ? '' : rowsHigh(atMost(8));
    if (list.focusWanted !== undefined) {
      const next = rows.find((row) => indexOf(row) === list.focusWanted);
      if (next) {
        delete list.focusWanted;
        next.focus();
      }
    }
    followTop(list, node, height);
    askForRows(list);
  }

  // The row on top as this page shows it.
  function shownTop(list, height) {
    return Math.floor((list.scrollTop + 1) / height);
  }

  // Another page scrolled the list: this page follows, unless its own scrolling is on its way.
  function followTop(list, node, height) {
    const ownOnItsWay = list.asked && list.asked.seq > ack;
    if (ownOnItsWay || node.top === list.followedTop) return;
    list.followedTop = node.top;
    if (shownTop(list, height) !== node.top) list.scrollTop = node.top * height;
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
    if (asked && asked.top === top && asked.count === count && asked.seq > ack) return;
    const sent = send({ type: 'rows', view: list.viewId, top, count });
    if (sent) {
      list.asked = { top, count, seq: sent };
      list.followedTop = top;
    }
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
    // A pressed alert button is disabled, which leaves the focus on the body.
    const active = document.activeElement;
    const hadFocus = shownAlertId !== null && (!active || active === document.body || alertLayer.contains(active));
    shownAlertId = null;
    alertLayer.replaceChildren();
    pagesEl.inert = false;
    if (hadFocus) giveFocusBack();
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

  // The focus goes back to where it was before the alert, or to the first control of the page.
  let focusBeforeAlert = null;
  function giveFocusBack() {
    const top = pagesEl.querySelector('[data-top]');
    let target = focusBeforeAlert;
    focusBeforeAlert = null;
    if (!target || !target.isConnected || !top || !top.contains(target) || target.disabled) {
      target = top && top.querySelector('button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]');
    }
    if (!target) return;
    const drawing = applying;
    applying = true;
    try {
      target.focus({ preventScroll: true });
    } finally {
      applying = drawing;
    }
  }

  function showAlert(alert) {
    shownAlertId = alert.id;
    if (!alertLayer.contains(document.activeElement) && document.activeElement !== document.body) {
      focusBeforeAlert = document.activeElement;
    }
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
    // Escape answers with the cancel button, or with the only button there is.
    dialog.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      const answer =
        buttons.querySelector('[data-role="cancel"]') || (buttons.children.length === 1 ? buttons.firstElementChild : null);
      if (answer && !answer.disabled) {
        event.preventDefault();
        answer.click();
      }
    });
    dialog.append(title, message, buttons);
    alertLayer.replaceChildren(dialog);
    alertLayer.hidden = false;
    // While the alert is up, the page under it is out of reach.
    pagesEl.inert = true;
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
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.isComposing) {
        event.preventDefault();
        input.blur();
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
    busy.setAttribute('aria-label', 'Loading');
    for (let i = 0; i < 12; ++i) {
      const spoke = el('span', 'spoke');
      spoke.style.transform = `rotate(${i * 30}deg)`;
      spoke.style.animationDelay = `${(i - 12) / 12}s`;
      busy.appendChild(spoke);
    }
    return busy;
  }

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
  function releaseForms(element) {
    for (const select of element.querySelectorAll('select')) select.ownForm?.remove();
  }

  // A select shows its choice on one line, cut off when long; the choice is shown in a box of its
  // own instead, where it wraps at any text size, and the select lies unseen over the box and takes
  // the touches and keys.
  function createPicker() {
    const select = el('select', 'picker');
    ownForm(select);
    select.titleOption = option('-1', 'Choose…');
    select.titleOption.disabled = true;
    select.titleOption.hidden = true;
    select.appendChild(select.titleOption);
    select.box = el('div', 'picker-box');
    select.shown = el('span', 'picker-shown');
    select.shown.setAttribute('aria-hidden', 'true');
    select.box.append(select.shown, select);
    select.addEventListener('change', () => {
      showChoice(select);
      if (!applying) send({ type: 'choose', view: select.viewId, index: select.selectedIndex - 1 });
      nameViews();
    });
    return select;
  }

  function showChoice(select) {
    const chosen = select.selectedIndex > 0 ? select.options[select.selectedIndex] : select.titleOption;
    if (select.shown.textContent !== chosen.textContent) select.shown.textContent = chosen.textContent;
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

  function createList() {
    const list = el('div', 'list');
    list.setAttribute('role', 'listbox');
    // Gives the list the height of all its rows, so that it scrolls as if all were there.
    list.extent = el('div', 'list-extent');
    list.extent.setAttribute('aria-hidden', 'true');
    list.appendChild(list.extent);
    list.addEventListener('scroll', () => askForRows(list), { passive: true });
    rowResizes.observe(list);
    return list;
  }

  // Moves the focus to the row `step` after this one; a row not drawn yet is scrolled into the list
  // and takes the focus once drawn.
  function focusRow(row, step) {
    const list = row.parentNode;
    const known = list && views.get(list.viewId);
    if (!known) return;
    const wanted = Number(row.dataset.index) + step;
    if (wanted < 0 || wanted >= (known.node.count || 0)) return;
    const next = rowsOf(list).find((each) => Number(each.dataset.index) === wanted);
    if (next) {
      next.focus();
      return;
    }
    list.focusWanted = wanted;
    list.scrollTop += step * (list.rowHeight || estimatedRowHeight);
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
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        focusRow(row, event.key === 'ArrowDown' ? 1 : -1);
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

  // ---- the device's text size ----

  // As a phone's settings offer them, smallest first; the last five are the accessibility sizes.
  const textSizes = [
    ['xs', 'Extra small'],
    ['s', 'Small'],
    ['m', 'Medium'],
    ['l', 'Large (default)'],
    ['xl', 'Extra large'],
    ['xxl', 'Extra extra large'],
    ['xxxl', 'Extra extra extra large'],
    ['ax1', 'Accessibility size 1'],
    ['ax2', 'Accessibility size 2'],
    ['ax3', 'Accessibility size 3'],
    ['ax4', 'Accessibility size 4'],
    ['ax5', 'Accessibility size 5, the largest'],
  ];
  const textSizeEl = $('text-size');

  // The device's size as the application last told it; while this page's own newer choice is on
  // its way, that choice stays.
  function takeTextSize(name) {
    if (textSizeSent > ack) return;
    showTextSize(textSizes.findIndex(([each]) => each === name));
  }

  function showTextSize(at) {
    if (at < 0) return;
    const [name, text] = textSizes[at];
    textSizeEl.value = String(at);
    textSizeEl.setAttribute('aria-valuetext', text);
    $('text-size-name').textContent = text;
    if (screenEl.dataset.textSize === name) return;
    screenEl.dataset.textSize = name;
    // Rows are as high as their text: each list measures a row again and keeps its top row.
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

  textSizeEl.addEventListener('input', () => {
    const at = Number(textSizeEl.value);
    showTextSize(at);
    const sent = send({ type: 'textSize', size: textSizes[at][0] });
    if (sent) textSizeSent = sent;
  });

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
