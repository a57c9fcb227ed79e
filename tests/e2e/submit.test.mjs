// Registering and removing plants on the device screen, against the stand-in plant service.
// The service listens where the application's built-in base address points; it and the
// application are ended with SIGTERM after the tests.
//
// SUBMIT_SCREENSHOT=<file.png> also saves the form with two plants listed (docs/submit-screen.png).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openScreen, startApplication, startBrowser, startService, view } from './support.mjs';

const texts = JSON.parse(
  readFileSync(fileURLToPath(new URL('../../resources/resources.json', import.meta.url)), 'utf8'),
);
const screenshot = process.env.SUBMIT_SCREENSHOT ? resolve(process.env.SUBMIT_SCREENSHOT) : null;

function session() {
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
  return s;
}

const depth = async (page) => Number(await page.locator('#device').getAttribute('data-depth'));

async function waitForDepth(page, wanted) {
  await page.waitForFunction(
    (d) => document.querySelector('#device')?.dataset.depth === String(d),
    wanted,
  );
}

// Waits for the alert, checks its title and message, answers it with `button`.
async function answerAlert(page, { title, message, button }) {
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.alert-title').textContent(), title);
  assert.equal(await dialog.locator('.alert-message').textContent(), message);
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

function rows(page) {
  return view(page, 'recordList').locator('[data-kind="cell"]');
}

async function register(page, { tag, nickname, family }) {
  await view(page, 'keyEntry').fill(tag);
  await view(page, 'secondTextEntry').fill(nickname);
  await view(page, 'choicePicker').selectOption({ label: family });
  await view(page, 'submitButton').click();
}

const rose = { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' };
const iris = { tag: 'IRIS-03', nickname: 'Blue flag', family: 'Iridaceae' };
const tulip = { tag: 'TULIP-11', nickname: 'Queen of the night', family: 'Liliaceae' };

describe('registering and removing plants', () => {
  const s = session();

  test('a confirmed plant is listed, opens read-only and can be removed', async () => {
    const { page } = s;
    await view(s.page, 'registerButton').click();
    await waitForDepth(page, 1);

    await register(page, rose);
    await answerAlert(page, {
      title: texts.SuccessTitleText,
      message: texts.SubmitAcceptedText,
      button: texts.DismissText,
    });
    const row = rows(page).filter({ hasText: rose.tag });
    assert.equal(await row.count(), 1);
    assert.match(await row.textContent(), new RegExp(rose.nickname));
    assert.equal(await view(page, 'keyEntry').inputValue(), '');
    assert.equal(await view(page, 'secondTextEntry').inputValue(), '');

    await row.click();
    await waitForDepth(page, 2);
    const shown = { keyEntry: rose.tag, secondTextEntry: rose.nickname, choiceEntry: rose.family };
    for (const [name, text] of Object.entries(shown)) {
      assert.equal(await view(page, name).inputValue(), text, name);
      assert.ok(await view(page, name).isDisabled(), `${name} cannot be edited`);
    }

    await view(page, 'deleteButton').click();
    await answerAlert(page, {
      title: texts.DeleteTitleText,
      message: texts.DeleteQuestionText,
      button: texts.DeleteAcceptText,
    });
    await answerAlert(page, {
      title: texts.DeleteTitleText,
      message: texts.DeleteDoneText,
      button: texts.DismissText,
    });
    await waitForDepth(page, 3);
    await view(page, 'submitButton').waitFor();
    assert.equal(await rows(page).filter({ hasText: rose.tag }).count(), 0);
  });

  test('the service refuses a tag that is already registered', async () => {
    const { page } = s;
    const before = await depth(page);
    await register(page, iris);
    await answerAlert(page, {
      title: texts.SuccessTitleText,
      message: texts.SubmitAcceptedText,
      button: texts.DismissText,
    });

    await register(page, { ...iris, nickname: 'Another iris' });
    await answerAlert(page, {
      title: texts.ProblemTitleText,
      message: texts.SubmitRejectedText,
      button: texts.DismissText,
    });
    assert.equal(await rows(page).filter({ hasText: iris.tag }).count(), 1);
    assert.equal(await view(page, 'keyEntry').inputValue(), iris.tag, 'the form keeps the refused values');
    assert.equal(await view(page, 'secondTextEntry').inputValue(), 'Another iris');
    assert.equal(await depth(page), before);
  });

  test('the form lists every registered plant', async () => {
    const { page } = s;
    await register(page, tulip);
    await answerAlert(page, {
      title: texts.SuccessTitleText,
      message: texts.SubmitAcceptedText,
      button: texts.DismissText,
    });
    // In the order they were stored.
    const listed = await rows(page).allTextContents();
    assert.equal(listed.length, 2);
    assert.ok(listed[0].includes(iris.tag), listed[0]);
    assert.ok(listed[1].includes(tulip.tag), listed[1]);

    if (screenshot) {
      await page.evaluate(() => document.fonts.ready);
      await view(page, 'choicePicker').blur();
      const box = await page.locator('#device').boundingBox();
      const margin = 24;
      await page.screenshot({
        path: screenshot,
        clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin },
      });
    }
  });
});
