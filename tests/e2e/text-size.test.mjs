// The device's text size, against the stand-in plant service: chosen on the scale above the frame,
// followed by every page showing the device, and every screen's layout holding at each size from
// the smallest to the largest accessibility size: nothing cut off, running out of the page or
// overlapping, list rows as high as their text, the page scrolling to its end, and the
// accessibility audit finding nothing.
//
// TEXT_SIZE_SCREENSHOT=<file.png> also saves the register screen at the largest size
// (docs/largest-text-size.png).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  chooseInline,
  choosePlant,
  pickerItemsLoaded,
  audit,
  registerFromStart,
  saveDeviceScreenshot,
  screenshotPath,
  serviceSession,
  texts,
  view,
  waitForDepth,
} from './support.mjs';

const screenshot = screenshotPath('TEXT_SIZE_SCREENSHOT');
const sizes = ['xs', 's', 'm', 'l', 'xl', 'xxl', 'xxxl', 'ax1', 'ax2', 'ax3', 'ax4', 'ax5'];
const largest = sizes.at(-1);

// Taps the named button and waits for the page it presents.
async function tapToNextPage(page, name) {
  const depth = Number(await page.locator('#device').getAttribute('data-depth'));
  await view(page, name).click();
  await waitForDepth(page, depth + 1);
}

const shownSize = (page) => page.evaluate(() => document.getElementById('screen').dataset.textSize);

// Moves the scale above the frame to `size` and waits until the screen is drawn at it.
async function chooseTextSize(page, size) {
  await page.locator('#text-size').fill(String(sizes.indexOf(size)));
  await followed(page, size);
}

// Waits until the page draws the screen at `size`, lists measured again.
async function followed(page, size) {
  await page.waitForFunction((wanted) => document.getElementById('screen').dataset.textSize === wanted, size);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// What is wrong with the layout of the page on top (and the alert over it) as drawn now.
function layoutProblems() {
  const slack = 1;
  const problems = [];
  const top = document.querySelector('[data-top]');
  const boxOf = (e) => e.getBoundingClientRect();
  const shown = (e) => {
    const box = boxOf(e);
    return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden';
  };
  const nameOf = (e) =>
    e.closest('[data-name]')?.dataset.name || `${e.className} "${e.textContent.trim().slice(0, 24)}"`;
  const cutOff = (e) => e.scrollWidth > e.clientWidth + slack || e.scrollHeight > e.clientHeight + slack;
  const overlap = (a, b) =>
    Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack &&
    Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack;

  const page = boxOf(top);
  // The frame is drawn smaller when the window is small: boxes are scaled, styles are not.
  const scale = page.width / top.offsetWidth;
  const padding = getComputedStyle(top);
  const left = page.left + parseFloat(padding.paddingLeft) * scale;
  const right = page.right - parseFloat(padding.paddingRight) * scale;
  if (top.scrollWidth > top.clientWidth + slack) problems.push('the page is wider than the screen');
  for (const e of top.querySelectorAll('.page > *, .page .stack > *')) {
    if (!shown(e)) continue;
    const box = boxOf(e);
    if (box.left < left - slack || box.right > right + slack) problems.push(`${nameOf(e)} runs out of the page`);
  }
  // Outside the list's rows, where a long text ends in an ellipsis by design, every text shows whole.
  for (const e of top.querySelectorAll('.label, .button, .entry, .picker-box, .picker-combo')) {
    if (shown(e) && !e.closest('.row') && cutOff(e)) problems.push(`${nameOf(e)}: its text is cut off`);
  }
  for (const stack of [top, ...top.querySelectorAll('.stack')]) {
    const children = [...stack.children].filter(shown);
    for (let i = 0; i < children.length; ++i) {
      for (let j = i + 1; j < children.length; ++j) {
        if (overlap(boxOf(children[i]), boxOf(children[j]))) {
          problems.push(`${nameOf(children[i])} overlaps ${nameOf(children[j])}`);
        }
      }
    }
  }
  // A word goes whole to the next line rather than being split, unless it is wider than the line;
  // it may break at a soft hyphen, with a hyphen shown, so the parts between are its words here.
  const range = document.createRange();
  for (const e of document.querySelectorAll('[data-top] .label, [data-top] .button, .picker-shown, .picker-combo, .alert *')) {
    if (!shown(e) || e.closest('.row')) continue;
    const texts = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let text = texts.nextNode(); text; text = texts.nextNode()) {
      for (const word of text.data.matchAll(/[^\s\u00ad-]+/g)) {
        range.setStart(text, word.index);
        range.setEnd(text, word.index + word[0].length);
        // A word of another direction than its line (an English word ending in a full stop in an
        // Arabic line) is drawn as runs on one line: only runs on different lines split it.
        const runs = [...range.getClientRects()];
        // Right after a soft hyphen broken at, the range also holds the hyphen drawn at the end
        // of the line above.
        const hyphen = text.data[word.index - 1] === '\u00ad' && runs.length > 1;
        if (hyphen && runs[1].top > runs[0].top + runs[0].height / 2) runs.shift();
        const lines = new Set(runs.map((r) => Math.round(r.top)));
        const width = runs.reduce((sum, r) => sum + r.width, 0);
        if (lines.size > 1 && width < boxOf(e).width) {
          problems.push(`${nameOf(e)}: "${word[0]}" is split over two lines`);
        }
      }
    }
  }
  for (const list of top.querySelectorAll('.list')) {
    const rows = [...list.querySelectorAll(':scope > .row')].sort((a, b) => a.dataset.index - b.dataset.index);
    for (let i = 1; i < rows.length; ++i) {
      if (overlap(boxOf(rows[i - 1]), boxOf(rows[i]))) problems.push(`row ${rows[i].dataset.index} overlaps the one above`);
    }
  }
  // An open picker of many items: its items one under the other, each one line high whole (a long
  // one ends in an ellipsis, as a row's texts do).
  for (const list of top.querySelectorAll('.picker-list:not([hidden])')) {
    const options = [...list.querySelectorAll('.picker-option')].sort((a, b) => a.dataset.index - b.dataset.index);
    if (options.length === 0) problems.push('the open picker shows no item');
    for (let i = 1; i < options.length; ++i) {
      if (overlap(boxOf(options[i - 1]), boxOf(options[i]))) problems.push(`item ${options[i].dataset.index} overlaps the one above`);
    }
    for (const option of options) {
      if (option.scrollHeight > option.clientHeight + slack) problems.push(`item ${option.dataset.index} is cut off`);
    }
  }
  for (const row of top.querySelectorAll('.row')) {
    const box = boxOf(row);
    if (cutOff(row)) problems.push(`row ${row.dataset.index} is cut off`);
    for (const label of row.querySelectorAll('.label')) {
      const inner = boxOf(label);
      if (inner.top < box.top - slack || inner.bottom > box.bottom + slack || inner.right > box.right + slack) {
        problems.push(`row ${row.dataset.index}: "${label.textContent}" runs out of it`);
      }
    }
  }
  // The page scrolls far enough to show its last view whole.
  const views = [...top.querySelectorAll('.page > .stack > *')].filter(shown);
  const last = views.at(-1);
  if (last && (boxOf(last).bottom - page.top) / scale + top.scrollTop > top.scrollHeight + slack) {
    problems.push('the end of the page cannot be scrolled to');
  }
  const alert = document.querySelector('.alert');
  if (alert) {
    const screen = boxOf(document.getElementById('screen'));
    const box = boxOf(alert);
    if (box.left < screen.left || box.right > screen.right || box.top < screen.top || box.bottom > screen.bottom) {
      problems.push('the alert runs out of the screen');
    }
    for (const e of alert.querySelectorAll('.alert-title, .alert-message, .alert-button')) {
      if (e.scrollWidth > e.clientWidth + slack) problems.push(`alert "${e.textContent}" is cut off`);
    }
    if (alert.scrollHeight > alert.clientHeight + slack && getComputedStyle(alert).overflowY !== 'auto') {
      problems.push('the alert is cut off');
    }
  }
  return problems;
}

// Draws the screen on top at every size and checks its layout at each; returns each size's row
// height when the screen has a list.
// `prepare` runs at each size before the check (the scale takes the focus, which closes an open
// picker).
async function checkEverySize(page, where, prepare = null) {
  const found = [];
  const rowHeights = {};
  for (const size of sizes) {
    await chooseTextSize(page, size);
    if (prepare) await prepare();
    for (const problem of await page.evaluate(layoutProblems)) found.push(`${where} at ${size}: ${problem}`);
    // What a screen reader and the contrast checks find holds at every size too.
    await audit(page, `${where} at ${size}`);
    rowHeights[size] = await page.evaluate(() => document.querySelector('[data-top] .row')?.offsetHeight ?? 0);
  }
  await chooseTextSize(page, 'l');
  assert.deepEqual(found, []);
  return rowHeights;
}

describe('text size', () => {
  const s = serviceSession(screenshot);
  const plant = { tag: 'CLIMBING-ROSE-2026', nickname: 'The climbing rose by the old garden gate', family: 'Rosaceae' };

  test('the choice is the device’s: every page follows it, one that joins later too', async () => {
    const { page } = s;
    assert.equal(await shownSize(page), 'l', 'the default size');
    const other = await s.browser.context.newPage();
    try {
      await other.goto(s.app.address);
      await followed(other, 'l');
      await chooseTextSize(page, 'ax2');
      await followed(other, 'ax2');
      assert.equal(await other.locator('#text-size').inputValue(), String(sizes.indexOf('ax2')));
      assert.equal(await other.locator('#text-size').getAttribute('aria-valuetext'), 'Accessibility size 2');
      // The scale is moved with the keyboard on the other page.
      await other.locator('#text-size').focus();
      // Towards the smaller end, which is on the right in a page written right to left.
      const rightToLeft = await other.evaluate(() => getComputedStyle(document.getElementById('text-size')).direction === 'rtl');
      await other.keyboard.press(rightToLeft ? 'ArrowRight' : 'ArrowLeft');
      await followed(page, 'ax1');
      const late = await s.browser.context.newPage();
      await late.goto(s.app.address);
      await followed(late, 'ax1');
      await late.close();
    } finally {
      await other.close();
    }
    await chooseTextSize(page, 'l');
  });

  test('the start screen', async () => {
    await checkEverySize(s.page, 'start');
  });

  test('the register screen with its list, whose rows grow with the text', async () => {
    const { page } = s;
    await registerFromStart(page, plant);
    await registerFromStart(page, { tag: 'FERN-01', nickname: 'Pond', family: 'Iridaceae' });
    await tapToNextPage(page, 'registerButton');
    await page.locator('[data-top] .row').first().waitFor();
    const heights = await checkEverySize(page, 'register');
    for (let i = 1; i < sizes.length; ++i) {
      assert.ok(heights[sizes[i]] >= heights[sizes[i - 1]], `rows at ${sizes[i]} not lower than at ${sizes[i - 1]}`);
    }
    assert.ok(heights[largest] > 2 * heights.l, `rows at ${largest} ${heights[largest]}px, at l ${heights.l}px`);
  });

  test('an alert, audited at the largest size', async () => {
    const { page } = s;
    await view(page, 'submitButton').click();
    await page.getByRole('alertdialog').waitFor();
    await checkEverySize(page, 'alert');
    await chooseTextSize(page, largest);
    await audit(page, `an alert at ${largest}`);
    await answerAlert(page, { title: texts.ProblemTitleText, message: texts.FirstEntryMissingText });
    await audit(page, `the register screen at ${largest}`);
    await chooseTextSize(page, 'l');
    await tapToNextPage(page, 'homeButton');
  });

  test('the care advice screen with its advice chosen', async () => {
    const { page } = s;
    await tapToNextPage(page, 'actionButton');
    await choosePlant(page, 'recordPicker', plant.tag);
    await page.waitForFunction(() => document.querySelector('[data-top] [data-name="recordImage"]')?.naturalWidth > 0);
    await view(page, 'taskPicker').selectOption({ index: 1 });
    await view(page, 'monthPicker').selectOption({ index: 1 });
    await view(page, 'queryButton').click();
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.QueryDoneText });
    await pickerItemsLoaded(page, 'resultPicker');
    await chooseInline(page, 'resultPicker', 0);
    await checkEverySize(page, 'care advice');
    // Its plant picker open as a list.
    await checkEverySize(page, 'care advice with its plant picker open', async () => {
      await view(page, 'recordPicker').click();
      await page.locator('[data-top] .picker-option').first().waitFor();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    });
    await tapToNextPage(page, 'homeButton');
  });

  test('the shopping screen down to an offer', async () => {
    const { page } = s;
    const chooseFirst = async (name) => {
      await view(page, name).locator('option:not([value="-1"])').first().waitFor({ state: 'attached' });
      await view(page, name).selectOption({ index: 1 });
    };
    await tapToNextPage(page, 'shopButton');
    await choosePlant(page, 'plantPicker', plant.tag);
    await chooseFirst('topicPicker');
    await chooseFirst('productPicker');
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.FourthLevelLoadedText });
    await pickerItemsLoaded(page, 'offerPicker');
    await chooseInline(page, 'offerPicker', 0);
    await checkEverySize(page, 'shop for care');
  });

  test('the register screen at the largest size on the tablet', { skip: !!screenshot }, async () => {
    const { page } = s;
    await page.locator('[data-device-choice="tablet"]').click();
    try {
      await tapToNextPage(page, 'homeButton');
      await tapToNextPage(page, 'registerButton');
      await page.locator('[data-top] .row').first().waitFor();
      await chooseTextSize(page, largest);
      assert.deepEqual(await page.evaluate(layoutProblems), []);
    } finally {
      await chooseTextSize(page, 'l');
      await page.locator('[data-device-choice="phone"]').click();
    }
  });

  if (screenshot) {
    test('a picture of the register screen at the largest size', async () => {
      const { page } = s;
      await tapToNextPage(page, 'homeButton');
      await tapToNextPage(page, 'registerButton');
      await page.locator('[data-top] .row').first().waitFor();
      await chooseTextSize(page, largest);
      // Scrolled down from the family picker to the list, whose row shows its texts one under the
      // other.
      await page.evaluate(() => {
        const top = document.querySelector('[data-top]');
        const picker = top.querySelector('[data-name="choicePicker"]').parentElement;
        top.scrollTop = picker.previousElementSibling.offsetTop - parseFloat(getComputedStyle(top).paddingTop);
      });
      await saveDeviceScreenshot(page, screenshot);
    });
  }
});
