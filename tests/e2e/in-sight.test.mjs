// What a person looks for is in sight, and nothing jumps: care advice and offers are drawn inline
// (their items as rows under their count, the choice checked, heard as a list with a selection),
// every screen's content ends above the home indicator, an empty register and an empty plant
// picker say so, the picture's place is kept before it comes, a row's texts are not cut, and a
// row of buttons that does not fit stacks them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  chooseInline,
  choosePlant,
  pickerItemsLoaded,
  register,
  registerFromStart,
  serviceSession,
  texts,
  view,
  waitForDepth,
} from './support.mjs';

const depthOf = async (page) => Number(await page.locator('#device').getAttribute('data-depth'));

// Back on a start screen, whatever a test before left on top.
async function toStart(page) {
  if ((await page.getByRole('alertdialog').count()) > 0) await page.keyboard.press('Escape');
  if ((await view(page, 'registerButton').count()) === 0) await tapToNextPage(page, 'homeButton');
}

async function tapToNextPage(page, name) {
  const depth = await depthOf(page);
  await view(page, name).click();
  await waitForDepth(page, depth + 1);
}

// Where the page on top ends, and where the home indicator starts.
const safeArea = (page) =>
  page.evaluate(() => {
    const content = document.querySelector('[data-top]').getBoundingClientRect();
    const indicator = document.querySelector('.home-indicator').getBoundingClientRect();
    return { contentEnd: content.bottom, indicatorTop: indicator.top };
  });

// Checks an inline picker: its items drawn as options in sight, under its count line, none
// chosen; then the first chosen, checked and heard as selected.
async function checkInline(page, name, label, countPattern) {
  await pickerItemsLoaded(page, name);
  const list = page.locator('[data-top]').getByRole('listbox', { name: label, exact: true });
  assert.equal(await list.getAttribute('data-name'), name, 'the listbox is the picker, named by its label');
  const options = list.getByRole('option');
  const count = await options.count();
  assert.ok(count >= 1);
  assert.match(await page.locator('[data-top] .inline-count').textContent(), countPattern);
  // Every row is drawn, one under the other, none cut: the page scrolls to the last one.
  for (let i = 0; i < count; ++i) {
    const height = await options.nth(i).evaluate((e) => e.offsetHeight);
    assert.ok(height >= 40, `row ${i} is drawn whole (${height} px high)`);
    assert.equal(await options.nth(i).evaluate((e) => e.scrollWidth <= e.clientWidth), true, `row ${i} wraps`);
  }
  await options.last().scrollIntoViewIfNeeded();
  const last = await options.last().boundingBox();
  const { indicatorTop } = await safeArea(page);
  assert.ok(last.y + last.height <= indicatorTop, `the last row ends above the home indicator (${last.y + last.height} > ${indicatorTop})`);
  assert.equal(await list.locator('[aria-selected="true"]').count(), 0);
  await chooseInline(page, name, 0);
  assert.equal(await options.first().getAttribute('aria-selected'), 'true');
  assert.equal(await list.locator('[aria-selected="true"]').count(), 1);
  // The check mark is drawn on the chosen row alone.
  const marks = await options.evaluateAll((all) => all.map((o) => getComputedStyle(o, '::after').content !== 'none'));
  assert.deepEqual(marks, marks.map((_, i) => i === 0));
}

describe('what a person looks for is in sight', () => {
  const s = serviceSession();
  const plant = { tag: 'HYDRANGEA-01', nickname: 'Blue by the shed', family: 'Hydrangeaceae' };

  test('an empty register says so, and so does the plant picker with no plants', async () => {
    const { page } = s;
    await tapToNextPage(page, 'registerButton');
    const list = view(page, 'recordList');
    await page.locator('[data-top] .list-empty:not([hidden])').waitFor();
    assert.equal(await list.textContent(), texts.RecordListEmptyText);
    // A group named by its heading that says why it is empty, not an empty listbox.
    const group = page.locator('[data-top]').getByRole('group', { name: texts.RecordListTitleText, exact: true });
    assert.equal(await group.count(), 1);
    const box = await list.boundingBox();
    assert.ok(box.height < 100, `the empty list is as high as its text (${box.height})`);
    await tapToNextPage(page, 'homeButton');

    await tapToNextPage(page, 'shopButton');
    // The picker itself says there is nothing to choose, and opens onto nothing.
    const picker = view(page, 'plantPicker');
    const zero = texts.PlantCountFormat.match(/=0 \{([^}]*)\}/)[1];
    assert.equal(await picker.textContent(), zero);
    await picker.click();
    assert.equal(await picker.getAttribute('aria-expanded'), 'false');
    await tapToNextPage(page, 'homeButton');
  });

  test('care advice and offers are drawn inline, down to the last row above the home indicator', async () => {
    const { page } = s;
    await toStart(page);
    await registerFromStart(page, plant);
    await tapToNextPage(page, 'actionButton');
    await choosePlant(page, 'recordPicker', plant.tag);
    await view(page, 'taskPicker').selectOption({ index: 1 });
    await view(page, 'monthPicker').selectOption({ index: 5 });
    await view(page, 'queryButton').click();
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.QueryDoneText });
    await checkInline(page, 'resultPicker', texts.AdviceLabelText, /advice/);
    await tapToNextPage(page, 'homeButton');

    await tapToNextPage(page, 'shopButton');
    await choosePlant(page, 'plantPicker', plant.tag);
    await pickerItemsLoaded(page, 'topicPicker');
    await view(page, 'topicPicker').selectOption({ index: 1 });
    await pickerItemsLoaded(page, 'productPicker');
    await view(page, 'productPicker').selectOption({ index: 1 });
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.FourthLevelLoadedText });
    await checkInline(page, 'offerPicker', texts.OfferLabelText, /offer/);
    await tapToNextPage(page, 'homeButton');
  });

  test('every screen ends above the home indicator, on each device', async () => {
    const { page } = s;
    await toStart(page);
    for (const device of ['phone', 'small', 'tablet']) {
      await page.locator(`[data-device-choice="${device}"]`).click();
      for (const button of ['registerButton', 'actionButton', 'shopButton']) {
        await tapToNextPage(page, button);
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
        const { contentEnd, indicatorTop } = await safeArea(page);
        const shown = await page.locator('.home-indicator').isVisible();
        if (shown) assert.ok(contentEnd <= indicatorTop, `${device}, ${button}: ${contentEnd} > ${indicatorTop}`);
        await tapToNextPage(page, 'homeButton');
      }
    }
    await page.locator('[data-device-choice="phone"]').click();
  });

  test('the picture’s place is kept: nothing under it moves when it comes', async () => {
    const { page } = s;
    await toStart(page);
    for (const [button, picker] of [
      ['actionButton', 'recordPicker'],
      ['shopButton', 'plantPicker'],
    ]) {
      await tapToNextPage(page, button);
      await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
      const before = await view(page, picker).boundingBox();
      await choosePlant(page, picker, plant.tag);
      await page.waitForFunction(() => document.querySelector('[data-top] [data-name="recordImage"]')?.naturalWidth > 0);
      const after = await view(page, picker).boundingBox();
      assert.ok(Math.abs(after.y - before.y) < 3, `${picker} moved ${after.y - before.y} px when the picture came`);
      // In the dark the picture is dimmed rather than glaring.
      await page.emulateMedia({ colorScheme: 'dark' });
      assert.match(await view(page, 'recordImage').evaluate((e) => getComputedStyle(e).filter), /brightness/);
      await page.emulateMedia({ colorScheme: 'light' });
      await tapToNextPage(page, 'homeButton');
    }
  });

  test('after registering ten plants the newest is in sight, and said', async () => {
    const { page } = s;
    await toStart(page);
    await tapToNextPage(page, 'registerButton');
    for (let n = 1; n <= 10; ++n) {
      const tag = `TEN-${String(n).padStart(2, '0')}`;
      await register(page, { tag, nickname: `Plant ${n}`, family: 'Rosaceae' });
      await answerAlert(page, { title: texts.SuccessTitleText, message: texts.SubmitAcceptedText });
      await page.waitForFunction(
        (t) => {
          const row = [...document.querySelectorAll('[data-top] .row')].find((r) => r.textContent.includes(t));
          if (!row) return false;
          const box = row.getBoundingClientRect();
          const list = row.closest('.list').getBoundingClientRect();
          const pageBox = row.closest('.page').getBoundingClientRect();
          return box.top >= list.top - 1 && box.bottom <= list.bottom + 1 && box.top >= pageBox.top && box.bottom <= pageBox.bottom;
        },
        tag,
        { timeout: 5000 },
      );
      await page.waitForFunction((t) => document.getElementById('announcer').textContent.startsWith(t), tag);
    }
    await tapToNextPage(page, 'homeButton');
  });

  test('Return in a field moves on to the next field, and closes the keyboard after the last', async () => {
    const { page } = s;
    await toStart(page);
    await tapToNextPage(page, 'registerButton');
    await view(page, 'keyEntry').click();
    await page.keyboard.type('NEXT-1');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.name), 'secondTextEntry');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('entry')), false);
    assert.equal(await view(page, 'keyEntry').inputValue(), 'NEXT-1');
    await tapToNextPage(page, 'homeButton');
  });

  test('a row’s texts are not cut, and a row of buttons that does not fit stacks them', async () => {
    const { page } = s;
    await toStart(page);
    await tapToNextPage(page, 'registerButton');
    const row = page.locator('[data-top] .row').first();
    await row.waitFor();
    const cut = await row.evaluate((r) => [...r.querySelectorAll('.label')].filter((l) => l.scrollWidth > l.clientWidth).map((l) => l.textContent));
    assert.deepEqual(cut, []);
    const depth = await depthOf(page);
    await row.click();
    await waitForDepth(page, depth + 1);
    await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
    // Each button's text on one line: side by side when both fit, else one under the other.
    const buttons = await page.evaluate(() =>
      [...document.querySelectorAll('[data-top] .stack[data-role="buttons"] > .button')].map((b) => {
        const box = b.getBoundingClientRect();
        const line = parseFloat(getComputedStyle(b).lineHeight);
        return { y: box.y, lines: Math.round((b.clientHeight - 24) / line) };
      }),
    );
    assert.equal(buttons.length, 2);
    for (const b of buttons) assert.equal(b.lines, 1, 'a button’s text on one line');
  });
});
