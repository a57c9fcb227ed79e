// A register of many plants on the device screen: the list is as long as the store, draws only the
// rows around the ones seen, scrolls to its end, opens the last plant, and a page that joins later
// shows the same window, list position included. The store is filled before the application starts.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appSession, fillTag, view, waitForDepth } from './support.mjs';

const plants = 20000;

const list = (page) => view(page, 'recordList');

// Waits until the list on top shows plant `n` (1-based), at least partly in sight.
function inSight(page, n) {
  return page.waitForFunction(
    ({ index, tag }) => {
      const el = document.querySelector('[data-top] [data-name="recordList"]');
      const row = el && el.querySelector(`[data-kind="row"][data-index="${index}"]`);
      if (!row || !row.textContent.includes(tag)) return false;
      const top = row.offsetTop - el.scrollTop;
      return top + row.offsetHeight > 0 && top < el.clientHeight;
    },
    { index: n - 1, tag: fillTag(n) },
  );
}

// The index of the row at the top of the list, as this page shows it.
const topRow = (page) =>
  list(page).evaluate((el) => Math.floor((el.scrollTop + 1) / el.querySelector('[data-kind="row"]').offsetHeight));

async function openRegister(page, depth) {
  await view(page, 'registerButton').click();
  await waitForDepth(page, depth);
  await list(page).locator('[data-kind="row"]').first().waitFor();
}

describe('a long register', () => {
  const s = appSession({ plants });

  test('scrolls to its end and opens the last plant', async () => {
    const { page } = s;
    await openRegister(page, 1);
    const shape = await list(page).evaluate((el) => ({
      height: el.scrollHeight,
      rowHeight: el.querySelector('[data-kind="row"]').offsetHeight,
      drawn: el.querySelectorAll('[data-kind="row"]').length,
      setSize: el.querySelector('[data-kind="row"]').getAttribute('aria-setsize'),
    }));
    assert.ok(shape.height >= plants * shape.rowHeight, `the list is as high as all its rows (${shape.height}px)`);
    assert.ok(shape.drawn < 100, `only the rows around the ones seen are drawn (${shape.drawn})`);
    assert.equal(shape.setSize, String(plants));

    // A person scrolls with the wheel: the rows that come into sight are drawn.
    await list(page).hover();
    await list(page).evaluate((el) => {
      window.wheelSettled = new Promise((settled) => el.addEventListener('scrollend', settled, { once: true }));
    });
    await page.mouse.wheel(0, 4000);
    await page.evaluate(() => window.wheelSettled); // the wheel's scrolling has come to rest
    assert.ok((await list(page).evaluate((el) => el.scrollTop)) > 3000, 'the wheel scrolled the list');
    await inSight(page, (await topRow(page)) + 1);

    await list(page).evaluate((el) => {
      el.scrollTop = el.scrollHeight;
    });
    await inSight(page, plants);
    const drawn = await list(page).locator('[data-kind="row"]').count();
    assert.ok(drawn < 100, `rows are reused as the list scrolls (${drawn} drawn)`);

    await list(page)
      .locator('[data-kind="row"]', { hasText: fillTag(plants) })
      .click();
    await waitForDepth(page, 2);
    assert.equal(await view(page, 'keyEntry').inputValue(), fillTag(plants));
    assert.equal(await view(page, 'secondTextEntry').inputValue(), `Plant ${plants}`);
  });

  test('a page that joins later shows the same window, and the pages scroll together', async () => {
    const { page, browser, app } = s;
    await view(page, 'openButton').click(); // back to a new register form
    await waitForDepth(page, 3);
    await list(page).locator('[data-kind="row"]').first().waitFor();
    await view(page, 'keyEntry').fill('ROSE-07');
    await view(page, 'choicePicker').selectOption({ index: 3 });
    const middle = plants / 2;
    await list(page).evaluate((el, index) => {
      el.scrollTop = index * el.querySelector('[data-kind="row"]').offsetHeight;
    }, middle - 1);
    await inSight(page, middle);

    const other = await browser.context.newPage();
    await other.goto(app.address);
    await list(other).locator('[data-kind="row"]').first().waitFor();
    await waitForDepth(other, 3);
    const pageId = (p) => p.locator('[data-top][data-kind="page"]').evaluate((el) => el.viewId);
    assert.equal(await pageId(other), await pageId(page));
    assert.equal(await view(other, 'keyEntry').inputValue(), 'ROSE-07');
    assert.equal(await view(other, 'choicePicker').evaluate((el) => el.selectedIndex), 3);
    await inSight(other, middle);
    assert.equal(await topRow(other), middle - 1);

    // The page that joined scrolls to the end; the first one follows.
    await list(other).evaluate((el) => {
      el.scrollTop = el.scrollHeight;
    });
    await inSight(other, plants);
    await inSight(page, plants);
    await other.close();
  });
});

// Past the height a browser lays out (Chromium stops at 33,554,430 px) the list scrolls over all
// its rows in proportion: it is drawn lower than all its rows at this size already, so that the
// last plant of a million is reached the same way.
describe('a register higher than the page can lay out', () => {
  const many = 100000;
  const s = appSession({ plants: many });

  // The row of plant `n` (1-based) and the list: whether it is in sight, and whether it has the focus.
  const rowState = (page, n) =>
    list(page).evaluate((el, index) => {
      const row = el.querySelector(`[data-kind="row"][data-index="${index}"]`);
      if (!row) return { drawn: false };
      const top = row.offsetTop - el.scrollTop;
      return {
        drawn: true,
        text: row.textContent,
        seen: top + row.offsetHeight > 0 && top < el.clientHeight,
        focused: document.activeElement === row,
      };
    }, n - 1);

  test('reaches its last plant by scrolling, by End and by the keyboard, and opens it', async () => {
    const { page } = s;
    await openRegister(page, 1);
    const shape = await list(page).evaluate((el) => ({
      height: el.scrollHeight,
      rowHeight: el.querySelector('[data-kind="row"]').offsetHeight,
    }));
    assert.ok(shape.height < many * shape.rowHeight, `drawn lower than all its rows (${shape.height}px)`);

    // Scrolled to its end: the last plant is in sight, and opened.
    await list(page).evaluate((el) => {
      el.scrollTop = el.scrollHeight;
    });
    await inSight(page, many);
    await list(page)
      .locator('[data-kind="row"]', { hasText: fillTag(many) })
      .click();
    await waitForDepth(page, 2);
    assert.equal(await view(page, 'keyEntry').inputValue(), fillTag(many));

    // A new form: from its first row, End goes to the last plant, Home back, and the arrows
    // and Page Down move on from there.
    await view(page, 'openButton').click();
    await waitForDepth(page, 3);
    await list(page).locator('[data-kind="row"]').first().focus();
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.activeElement?.dataset.index === String(100000 - 1));
    const last = await rowState(page, many);
    assert.ok(last.seen && last.focused && last.text.includes(fillTag(many)), JSON.stringify(last));
    await page.keyboard.press('Home');
    await page.waitForFunction(() => document.activeElement?.dataset.index === '0');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => Number(document.activeElement?.dataset.index) > 2);
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.activeElement?.dataset.index === String(100000 - 1));
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.activeElement?.dataset.index === String(100000 - 2));
    assert.equal((await rowState(page, many - 1)).seen, true);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.dataset.index === String(100000 - 1));
    await page.keyboard.press('Enter');
    await waitForDepth(page, 4);
    assert.equal(await view(page, 'keyEntry').inputValue(), fillTag(many));
  });
});
