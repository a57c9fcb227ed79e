// Scroll indicators as a phone draws them: no bar beside what scrolls (the style sheets hide it),
// but a thin rounded one over its end edge while it moves, which fades once it stops.

import { byId, el } from './dom.js?token=__TOKEN__';

const screenEl = byId('screen');
const shownFor = 900; // ms after the last move
const shortest = 36; // px, the least an indicator is long

const indicator = el('div', 'scroll-indicator');
indicator.setAttribute('aria-hidden', 'true');
let hideTimer = null;

function show(region) {
  const room = region.clientHeight;
  const whole = region.scrollHeight;
  if (whole <= room + 1) return;
  // The frame may be scaled: lengths are measured in the screen's own pixels.
  const screen = screenEl.getBoundingClientRect();
  const scale = screen.width / screenEl.offsetWidth || 1;
  const box = region.getBoundingClientRect();
  const length = Math.max(shortest, (room * room) / whole);
  const travel = room - length;
  const along = (region.scrollTop / (whole - room)) * travel;
  const rtl = getComputedStyle(region).direction === 'rtl';
  const fromEnd = rtl ? (box.left - screen.left) / scale : (screen.right - box.right) / scale;
  indicator.style.top = `${(box.top - screen.top) / scale + Math.min(travel, Math.max(0, along))}px`;
  indicator.style.height = `${length}px`;
  indicator.style.insetInlineEnd = `${fromEnd + 3}px`;
  indicator.classList.add('shown');
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => indicator.classList.remove('shown'), shownFor);
}

// Scroll events do not bubble, but the screen hears each of its regions' in the capture phase.
export function showIndicators() {
  screenEl.appendChild(indicator);
  screenEl.addEventListener(
    'scroll',
    (event) => {
      if (event.target instanceof Element) show(event.target);
    },
    { capture: true, passive: true },
  );
}
