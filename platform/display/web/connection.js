// The socket to the application: each message out carries a sequence number, and the application
// says up to which one it has handled. A lost socket is opened again, at first soon, then every
// few seconds; the link's state is shown meanwhile.

import { byId } from './dom.js?token=__TOKEN__';
import { pageText } from './language.js?token=__TOKEN__';

const token = new URLSearchParams(location.search).get('token') || '';
const offlineEl = byId('offline');
const linkEl = byId('link');

let socket = null;
let retryDelay = 200;
let seq = 0; // last sequence number sent
let ack = 0; // last sequence number the application has handled
let stateSeen = false; // the application has shown its window here at least once
let handlers = null;
const waiters = []; // { seq, resolve, kind }

// The close code of a socket the application turned away because too many pages show it; the
// page then waits this long, or for the person, before it asks again.
const TooManyPages = 1013;
const TurnedAwayWait = 30000;
let turnedAwayTimer = 0;

// Half a surrogate pair (an entry can hold one) would go out as an escape that names no
// character; it goes as U+FFFD instead, so the text still arrives.
const wellFormed = (text) =>
  typeof text.toWellFormed === 'function'
    ? text.toWellFormed()
    : text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');

// Sends `message` numbered; its number, or 0 when there is no socket to send it on.
export function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return 0;
  message.seq = ++seq;
  socket.send(JSON.stringify(message, (key, value) => (typeof value === 'string' ? wellFormed(value) : value)));
  return seq;
}

// Whether the application has handled message `sent`; 0, no message, always is.
export const isHandled = (sent) => sent <= ack;

export const lastSent = () => seq;

// Opens the socket and keeps it open. `opened()` is called on each new socket, before anything is
// sent on it, to forget what was in flight on the one before; `received(message)` with the whole
// window, its changes or an acknowledgement.
export function connect(given) {
  handlers = given;
  document.addEventListener('visibilitychange', sendVisibility);
  setOnline(false);
  open();
}

function open() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const ws = new WebSocket(`${scheme}//${location.host}/socket?token=${encodeURIComponent(token)}`);
  socket = ws;
  ws.onopen = () => {
    retryDelay = 200;
    // What was in flight on an earlier socket is settled by the state that follows.
    ack = 0;
    seq = 0;
    handlers.opened();
    setOnline(true);
    sendVisibility();
  };
  ws.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    receive(message);
  };
  ws.onclose = (event) => {
    if (socket !== ws) return;
    socket = null;
    if (event.code === TooManyPages) {
      showTurnedAway();
      return;
    }
    setOnline(false);
    setTimeout(open, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 3000);
  };
}

function showTurnedAway() {
  setOnline(false);
  linkEl.textContent = 'Too many pages';
  const again = document.createElement('button');
  again.type = 'button';
  again.className = 'again';
  again.textContent = pageText('tryAgain');
  again.addEventListener('click', tryAgain);
  offlineEl.classList.add('turned-away');
  offlineEl.replaceChildren(pageText('tooManyPages'), again);
  clearTimeout(turnedAwayTimer);
  turnedAwayTimer = setTimeout(tryAgain, TurnedAwayWait);
}

function tryAgain() {
  clearTimeout(turnedAwayTimer);
  offlineEl.classList.remove('turned-away');
  offlineEl.textContent = pageText('connecting');
  retryDelay = 200;
  open();
}

function setOnline(online) {
  if (online) offlineEl.classList.remove('turned-away');
  offlineEl.hidden = online;
  linkEl.textContent = online ? 'Connected' : 'Reconnecting…';
  if (!online && stateSeen) {
    offlineEl.textContent = pageText('reconnecting');
  }
  linkEl.dataset.online = String(online);
  document.body.dataset.connected = String(online);
}

function receive(message) {
  if (message.type === 'pong') {
    resolveWaiters('pong', message.seq);
    return;
  }
  if (message.type === 'state' || message.type === 'change' || message.type === 'ack') {
    ack = Math.max(ack, message.ack || 0);
    if (message.type === 'state') stateSeen = true;
    handlers.received(message);
  }
  resolveWaiters('ack', ack);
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

// A round trip over the socket: resolves with its time in milliseconds.
export function ping() {
  const started = performance.now();
  return new Promise((resolve) => {
    const sent = send({ type: 'ping' });
    waiters.push({ kind: 'pong', seq: sent, resolve: () => resolve(performance.now() - started) });
  });
}

// Resolves once the application has handled message `sent` and its outcome is drawn.
export function handled(sent) {
  if (sent <= ack) return Promise.resolve();
  return new Promise((resolve) => waiters.push({ kind: 'ack', seq: sent, resolve }));
}
