// Small helpers over the page's elements, shared by every part of the page.

export const byId = (id) => document.getElementById(id);

export function el(tag, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  return element;
}

// Sets an attribute only when it changes: screen readers are told of every change.
export function setAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// Sets the text of an element that may be a person's, the register's or the service's ("376-MINT"):
// the text alone is isolated in its own direction (its first strong letter's), while the element
// stays aligned as the page runs, so a tag reads in order in an Arabic page and rows of Latin and
// Arabic texts start on the same side.
export function setOwnText(element, text) {
  const held = element.childNodes.length === 1 && element.firstChild.nodeName === 'BDI' ? element.firstChild : null;
  if (held) {
    if (held.textContent !== text) {
      held.textContent = text;
      markLongestWord(held, text);
    }
    return;
  }
  const isolated = document.createElement('bdi');
  isolated.textContent = text;
  markLongestWord(isolated, text);
  element.replaceChildren(isolated);
}

// A long word with nowhere to break (a botanical family: the same Latin name in every language,
// sent and stored as it stands) is drawn smaller where its line cannot hold it, never broken
// where no hyphen shows: the styles read its length from here.
function markLongestWord(element, text) {
  const longest = Math.max(0, ...text.split(/[\s\-\u00ad\u2010/]+/u).map((word) => [...word].length));
  if (longest >= 10) element.style.setProperty('--longest', String(longest));
  else element.style.removeProperty('--longest');
}

// The element that holds a view's place in its container: a picker's is the box around it.
export const placed = (view) => view.box || view;

// A browser lays out no element much higher than some millions of pixels (Chromium stops at
// 33,554,430): a list of more rows than fit is given this height, and its scrolling goes over all
// its rows in proportion.
export const maxExtent = 4_000_000;

// Where the scrolling of `list` (an element of `count` rows `height` high) stands among all its
// rows: how much further the rows go than the list scrolls, and the part of all rows (as if
// drawn) scrolled past.
export function scrolledOver(list, count, height) {
  const whole = count * height;
  const extent = Math.min(whole, maxExtent);
  const room = Math.max(1, extent - list.clientHeight);
  const ratio = whole > extent ? Math.max(1, (whole - list.clientHeight) / room) : 1;
  return { extent, ratio, past: list.scrollTop * ratio };
}
