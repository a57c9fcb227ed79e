// The look of the application and of the page around it, against the stand-in plant service: every
// screen draws its title, field labels and buttons alike, a button that destroys is drawn as one,
// a list whose rows fit shows no scroll bar, the stopped application's banner wraps whole, the page
// never scrolls sideways on a narrow window, and the device's appearance (system, light or dark)
// is followed by every page.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appSession, registerFromStart, serviceSession, texts, view, waitForDepth } from './support.mjs';

// The computed look of the views on top that say what they are: a title, the field labels and the
// buttons of a row, each as the properties that make its look.
function drawnLook() {
  const top = document.querySelector('[data-top]');
  const pick = (e, names) => Object.fromEntries(names.map((name) => [name, getComputedStyle(e)[name]]));
  const text = ['fontSize', 'fontWeight', 'color', 'textAlign', 'marginInlineStart', 'lineHeight'];
  // A field's label over its field; the labels of values to read are drawn beside their values.
  const labels = [...top.querySelectorAll('.label[data-role="field-label"]:not([data-role="values"] > *)')].map((e) => pick(e, text));
  const valueLabels = [...top.querySelectorAll('[data-role="values"] > .label')].map((e) => pick(e, text));
  const rows = [...top.querySelectorAll('.stack[data-role="buttons"].horizontal')].map((row) => {
    const buttons = [...row.querySelectorAll(':scope > .button')];
    return {
      widths: new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().width))).size,
      gap: getComputedStyle(row).columnGap,
      buttons: buttons.filter((b) => !b.dataset.destroys && !b.disabled).map((b) =>
        pick(b, ['fontSize', 'fontWeight', 'color', 'backgroundColor', 'borderRadius', 'minHeight', 'paddingInlineStart']),
      ),
    };
  });
  const title = top.querySelector('.label[data-role="title"]');
  return { title: pick(title, text), titleText: title.textContent, labels, valueLabels, rows };
}

const depthOf = async (page) => Number(await page.locator('#device').getAttribute('data-depth'));

// Taps the named button, or the first row of the list, and waits for the page it presents.
async function tapToNextPage(page, name) {
  const depth = await depthOf(page);
  await (name === 'row' ? page.locator('[data-top] .row').first() : view(page, name)).click();
  await waitForDepth(page, depth + 1);
}

// The colour a named colour of the page is drawn as now.
const named = (page, name) =>
  page.evaluate((n) => {
    const probe = document.createElement('div');
    probe.style.color = `var(--${n})`;
    document.getElementById('screen').appendChild(probe);
    const drawn = getComputedStyle(probe).color;
    probe.remove();
    return drawn;
  }, name);

const screenBackground = (page) => page.evaluate(() => getComputedStyle(document.querySelector('[data-top]')).backgroundColor);

describe('one look on every screen', () => {
  const s = serviceSession();
  const plant = { tag: 'LOOK-01', nickname: 'By the wall', family: 'Rosaceae' };

  test('the data screens draw their title, field labels and button rows alike; the detail is titled by its tag', async () => {
    const { page } = s;
    await registerFromStart(page, plant);
    const looks = {};
    await tapToNextPage(page, 'registerButton');
    looks.register = await page.evaluate(drawnLook);
    await tapToNextPage(page, 'row');
    looks.detail = await page.evaluate(drawnLook);
    assert.equal(looks.detail.titleText, plant.tag);
    await tapToNextPage(page, 'openButton');
    await tapToNextPage(page, 'homeButton');
    await tapToNextPage(page, 'actionButton');
    looks.advice = await page.evaluate(drawnLook);
    await tapToNextPage(page, 'homeButton');
    await tapToNextPage(page, 'shopButton');
    looks.shop = await page.evaluate(drawnLook);
    await tapToNextPage(page, 'homeButton');

    const [first, ...others] = Object.entries(looks);
    for (const [where, look] of Object.entries(looks)) {
      assert.ok(look.labels.length + look.valueLabels.length >= 3, `${where}: its field labels`);
      for (const label of look.labels) assert.deepEqual(label, first[1].labels[0], `${where}: a field label`);
      for (const label of look.valueLabels) assert.deepEqual(label, look.valueLabels[0], `${where}: a value's label`);
      assert.equal(look.rows.length, 1, `${where}: one row of buttons`);
      assert.equal(look.rows[0].widths, 1, `${where}: the buttons of its row are as wide as each other`);
      assert.equal(look.rows[0].gap, first[1].rows[0].gap, `${where}: the gap in its row`);
      for (const button of look.rows[0].buttons) assert.deepEqual(button, first[1].rows[0].buttons[0], `${where}: a button`);
      assert.equal(look.title.textAlign, 'start', `${where}: a large title at the start`);
    }
    for (const [where, look] of others) assert.deepEqual(look.title, first[1].title, `${where}: its title`);
  });

  test('a button that destroys is drawn as one, and so is the alert’s answer that destroys', async () => {
    const { page } = s;
    await tapToNextPage(page, 'registerButton');
    await tapToNextPage(page, 'row');
    const background = (locator) => locator.evaluate((e) => getComputedStyle(e).backgroundColor);
    assert.equal(await background(view(page, 'deleteButton')), await named(page, 'destructive-fill'));
    assert.equal(await background(view(page, 'openButton')), await named(page, 'tint-fill'));
    await view(page, 'deleteButton').click();
    const dialog = page.getByRole('alertdialog');
    const colour = (name) => dialog.getByRole('button', { name, exact: true }).evaluate((e) => getComputedStyle(e).color);
    assert.equal(await colour(texts.DeleteAcceptText), await named(page, 'destructive'));
    assert.equal(await colour(texts.DeleteCancelText), await named(page, 'tint'));
    await dialog.getByRole('button', { name: texts.DeleteCancelText, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await tapToNextPage(page, 'openButton');
    await tapToNextPage(page, 'homeButton');
  });

  test('a list whose rows fit shows no scroll bar, and no region draws a bar beside it', async () => {
    const { page } = s;
    await registerFromStart(page, { tag: 'LOOK-02', nickname: 'Pond', family: 'Iridaceae' });
    await tapToNextPage(page, 'registerButton');
    await page.locator('[data-top] .row[data-index="1"]').waitFor();
    const measured = () =>
      page.evaluate(() => {
        const top = document.querySelector('[data-top]');
        const list = top.querySelector('.list');
        const bar = (e) => e.offsetWidth - e.clientWidth - parseFloat(getComputedStyle(e).borderLeftWidth) * 2;
        return { overflow: list.scrollHeight - list.clientHeight, listBar: bar(list), pageBar: bar(top) };
      });
    assert.deepEqual(await measured(), { overflow: 0, listBar: 0, pageBar: 0 });
    // At the largest size the page scrolls, still with no bar beside it.
    await page.locator('#text-size').fill('11');
    await page.waitForFunction(() => document.getElementById('screen').dataset.textSize === 'ax5');
    const large = await measured();
    assert.deepEqual([large.listBar, large.pageBar], [0, 0]);
    await page.locator('#text-size').fill('3');
    await page.waitForFunction(() => document.getElementById('screen').dataset.textSize === 'l');
    await tapToNextPage(page, 'homeButton');
  });

  test('the appearance follows the system until the device is set to light or dark, on every page', async () => {
    const { page } = s;
    const other = await s.browser.context.newPage();
    try {
      await other.goto(s.app.address);
      await other.locator('[data-top][data-kind="page"]').waitFor();
      for (const each of [page, other]) await each.emulateMedia({ colorScheme: 'dark' });
      assert.equal(await screenBackground(page), 'rgb(0, 0, 0)', 'dark as the system is');
      await page.locator('[data-appearance-choice="light"]').click();
      await other.waitForFunction(() => document.documentElement.dataset.appearance === 'light');
      assert.equal(await screenBackground(other), 'rgb(242, 242, 247)', 'light as the device is set');
      assert.equal(await other.locator('[data-appearance-choice="light"]').getAttribute('aria-checked'), 'true');
      // Chosen with the keyboard on the other page: the arrow moves to Dark.
      await other.locator('[data-appearance-choice="light"]').focus();
      await other.keyboard.press('ArrowRight');
      await page.waitForFunction(() => document.documentElement.dataset.appearance === 'dark');
      for (const each of [page, other]) await each.emulateMedia({ colorScheme: 'light' });
      assert.equal(await screenBackground(page), 'rgb(0, 0, 0)', 'dark as the device is set');
      // A page that joins later shows the device's appearance.
      const late = await s.browser.context.newPage();
      await late.goto(s.app.address);
      await late.waitForFunction(() => document.documentElement.dataset.appearance === 'dark');
      await late.close();
      await page.locator('[data-appearance-choice="system"]').click();
      await other.waitForFunction(() => !('appearance' in document.documentElement.dataset));
      assert.equal(await screenBackground(other), 'rgb(242, 242, 247)', 'light as the system is');
    } finally {
      await other.close();
      await page.emulateMedia({ colorScheme: null });
    }
  });
});

describe('the page around the device', () => {
  const s = appSession();

  test('nothing scrolls sideways on a window from 320 to 390 px wide', async () => {
    const { page } = s;
    for (const width of [320, 340, 360, 375, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(sideways <= 0, `at ${width} px the page scrolls ${sideways} px sideways`);
    }
    await page.setViewportSize({ width: 480, height: 960 });
  });

  test('the banner of a stopped application wraps within the screen, cut nowhere', async () => {
    const { page } = s;
    await s.app.stop();
    const banner = page.locator('#offline');
    await banner.waitFor({ state: 'visible' });
    await page.waitForFunction(() => document.getElementById('offline').textContent.length > 40);
    for (const width of [320, 390, 480]) {
      await page.setViewportSize({ width, height: 800 });
      const problems = await page.evaluate(() => {
        const e = document.getElementById('offline');
        const box = e.getBoundingClientRect();
        const screen = document.getElementById('screen').getBoundingClientRect();
        const found = [];
        if (getComputedStyle(e).whiteSpace.includes('nowrap')) found.push('it does not wrap');
        if (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1) found.push('its text is cut off');
        if (box.left < screen.left || box.right > screen.right) found.push('it runs out of the screen');
        return found;
      });
      assert.deepEqual(problems, [], `at ${width} px`);
    }
  });
});
