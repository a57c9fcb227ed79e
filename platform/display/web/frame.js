// The frame around the screen: a phone or a tablet, scaled to the browser window, with its clock.

import { byId } from './dom.js?token=__TOKEN__';

const deviceEl = byId('device');
const holderEl = byId('holder');

function fit() {
  const width = deviceEl.offsetWidth;
  const height = deviceEl.offsetHeight;
  const stage = byId('stage');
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
  } catch {
    // storage may be off; the choice then lasts for this page only
  }
  fit();
}

function tick() {
  const now = new Date();
  byId('clock').textContent = `${now.getHours()}:${String(now.getMinutes()).padStart(2, '0')}`;
}

// Shows the device last chosen in this browser, and keeps it fitted and its clock going.
export function showFrame() {
  for (const button of document.querySelectorAll('[data-device-choice]')) {
    button.addEventListener('click', () => chooseDevice(button.dataset.deviceChoice));
  }
  let saved = 'phone';
  try {
    saved = localStorage.getItem('device-screen-size') === 'tablet' ? 'tablet' : 'phone';
  } catch {
    saved = 'phone';
  }
  chooseDevice(saved);
  window.addEventListener('resize', fit);
  tick();
  setInterval(tick, 10000);
}
