// Contrast as the page computes it: an element's text colour, or its focus ring's, against the
// colour drawn behind it (its own background and those of the elements under it, laid over each
// other), as the ratio of their relative luminances (WCAG 2).

// Runs in the page: `selector` names the element; `what` is 'text' or 'ring'. Gives the two
// colours and their ratio.
function measure({ selector, what }) {
  const parse = (value) => {
    const m = /rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)(?:,? ?\/? ?([\d.]+%?))?\)/.exec(value);
    if (!m) return null;
    let alpha = m[4] === undefined ? 1 : parseFloat(m[4]);
    if (m[4]?.endsWith('%')) alpha /= 100;
    return [Number(m[1]), Number(m[2]), Number(m[3]), alpha];
  };
  const over = (top, bottom) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + bottom[i] * (1 - a)).concat(1);
  };
  // The colour drawn behind `element`'s content: its background over its ancestors'.
  const behind = (element) => {
    const layers = [];
    for (let e = element; e; e = e.parentElement) {
      const colour = parse(getComputedStyle(e).backgroundColor);
      if (colour && colour[3] > 0) layers.push(colour);
      if (colour && colour[3] === 1) break;
    }
    return layers.reverse().reduce((bottom, top) => over(top, bottom), [255, 255, 255, 1]);
  };
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  let element = document.querySelector(selector);
  if (!element) return { missing: selector };
  // A picker's select lies unseen over the box that shows its choice and its focus.
  if (element.matches('select.picker')) element = what === 'text' ? element.box.firstElementChild : element.box;
  const style = getComputedStyle(element);
  let fore;
  let back;
  if (what === 'text') {
    back = behind(element);
    fore = over(parse(style.color), back);
  } else {
    if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) < 2) return { noRing: selector };
    // A ring drawn inside the element lies on its own background, one outside it on what lies
    // under the element.
    const inside = parseFloat(style.outlineOffset) < 0;
    back = behind(inside ? element : element.parentElement);
    fore = over(parse(style.outlineColor), back);
  }
  const [high, low] = [luminance(fore), luminance(back)].sort((a, b) => b - a);
  return { fore: fore.map(Math.round), back: back.map(Math.round), ratio: (high + 0.05) / (low + 0.05) };
}

// The contrast of `selector`'s text (what: 'text') or focus ring ('ring').
export function contrast(page, selector, what = 'text') {
  return page.evaluate(measure, { selector, what });
}
