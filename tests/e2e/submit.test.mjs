// Registering and removing plants on the device screen, against the stand-in plant service.
// The service listens where the application's built-in base address points; it and the
// application are ended with SIGTERM after the tests.
//
// SUBMIT_SCREENSHOT=<file.png> also saves the form with two plants listed (docs/submit-screen.png).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  register,
  saveDeviceScreenshot,
  screenshotPath,
  serviceSession,
  texts,
  view,
  waitForDepth,
} from './support.mjs';

const screenshot = screenshotPath('SUBMIT_SCREENSHOT');

const depth = async (page) => Number(await page.locator('#device').getAttribute('data-depth'));

function rows(page) {
  return view(page, 'recordList').locator('[data-kind="row"]');
}

const rose = { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' };
const iris = { tag: 'IRIS-03', nickname: 'Blue flag', family: 'Iridaceae' };
const tulip = { tag: 'TULIP-11', nickname: 'Queen of the night', family: 'Liliaceae' };

describe('registering and removing plants', () => {
  const s = serviceSession(screenshot);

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
      // A value to read: the field takes no edits, and its text is not dimmed as a disabled one's.
      assert.notEqual(await view(page, name).getAttribute('readonly'), null, `${name} cannot be edited`);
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
    // The service says why after the generic text, in its own direction (between U+2068 and U+2069).
    await answerAlert(page, {
      title: texts.ProblemTitleText,
      message: `${texts.SubmitRejectedText} \u2068Another plant is already registered under this tag.\u2069`,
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
      await saveDeviceScreenshot(page, screenshot);
    }
  });
});
