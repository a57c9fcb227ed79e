// The frame around the screen: a phone, a small phone or a tablet, scaled to the browser window,
// with its clock. On a window the size of a phone the application fills the window instead, at
// its own size and without the frame, and the device's controls wait behind one button.

import { byId } from './dom.js?token=__TOKEN__';

const deviceEl = byId('device');
const holderEl = byId('holder');
const toolbarEl = byId('toolbar');
const controlsButton = byId('controls-button');
const devices = ['phone', 'small', 'tablet'];
// A window narrower than the phone's frame, or a phone's own screen.
const phoneSized = matchMedia('(max-width: 439px), (pointer: coarse) and (max-width: 700px)');

function fit() {
  const fill = phoneSized.matches;
  document.body.dataset.fill = String(fill);
  if (!fill) showControls(false);
  if (fill) {
    deviceEl.style.transform = '';
    holderEl.style.width = '';
    holderEl.style.height = '';
    return;
  }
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

// Opens or closes the panel of the device's controls (on a window the size of a phone).
function showControls(open) {
  toolbarEl.dataset.open = String(open);
  controlsButton.setAttribute('aria-expanded', String(open));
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
  controlsButton.addEventListener('click', () => showControls(toolbarEl.dataset.open !== 'true'));
  // Escape closes the open panel and gives the focus back to its button.
  toolbarEl.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && toolbarEl.dataset.open === 'true') {
      event.preventDefault();
      showControls(false);
      controlsButton.focus();
    }
  });
  let saved = 'phone';
  try {
    const stored = localStorage.getItem('device-screen-size');
    saved = devices.includes(stored) ? stored : 'phone';
  } catch {
    saved = 'phone';
  }
  chooseDevice(saved);
  window.addEventListener('resize', fit);
  phoneSized.addEventListener('change', fit);
  tick();
  setInterval(tick, 10000);
}
