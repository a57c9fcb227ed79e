// Alerts: one at a time over the page, which is out of reach meanwhile; the focus goes to the
// alert's button and, once it is answered, back to where it was.

import { byId, el } from './dom.js?token=__TOKEN__';
import { send } from './connection.js?token=__TOKEN__';
import { asDrawing } from './views.js?token=__TOKEN__';

const pagesEl = byId('pages');
const alertLayer = byId('alert-layer');

// One alert after another: the first goes away before the next comes, as on the device.
const alertGap = 250;
let shownAlertId = null;
let alertGoneAt = -Infinity;
let pendingAlertId = null;
let alertTimer = null;
let focusBeforeAlert = null;

// Shows the application's alert, or none.
export function drawAlert(alert) {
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
function giveFocusBack() {
  const top = pagesEl.querySelector('[data-top]');
  let target = focusBeforeAlert;
  focusBeforeAlert = null;
  if (!target || !target.isConnected || !top || !top.contains(target) || target.disabled) {
    target =
      top && top.querySelector('button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]');
  }
  if (!target) return;
  asDrawing(() => target.focus({ preventScroll: true }));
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
    if (button.destroys) b.dataset.destroys = 'true';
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
      buttons.querySelector('[data-role="cancel"]') ||
      (buttons.children.length === 1 ? buttons.firstElementChild : null);
    if (answer && !answer.disabled) {
      event.preventDefault();
      answer.click();
    }
  });
  // The title and message scroll together when they are longer than the screen allows; the
  // buttons stay in view. The region takes the focus by keyboard so that it can be scrolled.
  const text = el('div', 'alert-text');
  text.append(title, message);
  new ResizeObserver(() => {
    if (text.scrollHeight > text.clientHeight + 1) text.tabIndex = 0;
    else text.removeAttribute('tabindex');
  }).observe(text);
  dialog.append(text, buttons);
  alertLayer.replaceChildren(dialog);
  alertLayer.hidden = false;
  // While the alert is up, the page under it is out of reach.
  pagesEl.inert = true;
  const preferred = buttons.querySelector('[data-role="cancel"]') || buttons.lastElementChild;
  // The field that loses the focus to the alert is the drawing's doing, not the person's.
  if (preferred) asDrawing(() => preferred.focus({ preventScroll: true }));
}
