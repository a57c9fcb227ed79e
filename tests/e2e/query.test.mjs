// Care advice on the device screen, against the stand-in plant service: a plant registered
// through the form, its picture, a task and a month, and the advice listed.
//
// QUERY_SCREENSHOT=<file.png> also saves the screen with its advice (docs/query-screen.png).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openScreen, startApplication, startBrowser, startService, view } from './support.mjs';

const texts = JSON.parse(
  readFileSync(fileURLToPath(new URL('../../resources/resources.json', import.meta.url)), 'utf8'),
);
const screenshot = process.env.QUERY_SCREENSHOT ? resolve(process.env.QUERY_SCREENSHOT) : null;

async function waitForDepth(page, wanted) {
  await page.waitForFunction(
    (d) => document.querySelector('#device')?.dataset.depth === String(d),
    wanted,
  );
}

// Waits for the alert, checks its title and message, dismisses it.
async function dismissAlert(page, { title, message }) {
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.alert-title').textContent(), title);
  assert.equal(await dialog.locator('.alert-message').textContent(), message);
  await dialog.getByRole('button', { name: texts.DismissText, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

// The result picker's items (its first option is the title shown while nothing is chosen).
async function results(page) {
  return view(page, 'resultPicker')
    .locator('option:not([value="-1"])')
    .allTextContents();
}

describe('care advice', () => {
  const s = {};
  before(async () => {
    s.service = await startService();
    s.app = await startApplication();
    s.browser = await startBrowser(screenshot ? { width: 700, height: 1000 } : undefined);
    if (screenshot) {
      const page = s.browser.context.pages()[0] || (await s.browser.context.newPage());
      // The status bar's clock shows the time the platform's own pictures show.
      await page.clock.setFixedTime(new Date(2026, 0, 6, 9, 41));
    }
    s.page = await openScreen(s.browser.context, s.app.address);
  });
  after(async () => {
    await s.browser?.close();
    await s.app?.stop();
    await s.service?.stop();
  });

  test('a registered plant shows its picture and gets advice for a task and month', async () => {
    const { page } = s;
    // The service was started for this test, so the tag is new to it.
    const plant = { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' };
    const [task, month] = [texts.FirstChoiceItemTexts[0], texts.SecondChoiceItemTexts[4]];

    await view(page, 'registerButton').click();
    await waitForDepth(page, 1);
    await view(page, 'keyEntry').fill(plant.tag);
    await view(page, 'secondTextEntry').fill(plant.nickname);
    await view(page, 'choicePicker').selectOption({ label: plant.family });
    await view(page, 'submitButton').click();
    await dismissAlert(page, { title: texts.SuccessTitleText, message: texts.SubmitAcceptedText });
    await view(page, 'homeButton').click();
    await waitForDepth(page, 2);
    await view(page, 'actionButton').click();
    await waitForDepth(page, 3);

    const query = view(page, 'queryButton');
    assert.ok(await query.isEnabled());
    assert.deepEqual(await results(page), []);
    await view(page, 'recordPicker').selectOption({ label: plant.tag });
    const picture = view(page, 'recordImage');
    await page.waitForFunction(
      (image) => image.complete && image.naturalWidth > 0,
      await picture.elementHandle(),
    );
    assert.ok((await picture.getAttribute('src')).includes(plant.family));

    await view(page, 'taskPicker').selectOption({ label: task });
    await view(page, 'monthPicker').selectOption({ label: month });
    await query.click();
    await dismissAlert(page, { title: texts.SuccessTitleText, message: texts.QueryDoneText });
    await page.waitForFunction(
      () =>
        document.querySelectorAll('[data-top] [data-name="resultPicker"] option:not([value="-1"])')
          .length > 0,
    );
    const listed = await results(page);
    for (const item of listed) {
      assert.ok(item.startsWith(task + texts.ResultFieldSeparator + month), item);
      assert.ok(item.includes(texts.FourthLevelSeparator), item);
    }
    assert.equal(await page.getByRole('alertdialog').count(), 0);

    if (screenshot) {
      await view(page, 'resultPicker').selectOption({ index: 1 });
      await view(page, 'resultPicker').blur();
      await page.evaluate(() => document.fonts.ready);
      const box = await page.locator('#device').boundingBox();
      const margin = 24;
      await page.screenshot({
        path: screenshot,
        clip: {
          x: box.x - margin,
          y: box.y - margin,
          width: box.width + 2 * margin,
          height: box.height + 2 * margin,
        },
      });
    }
  });
});
