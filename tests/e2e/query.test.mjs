// Care advice on the device screen, against the stand-in plant service: a plant registered
// through the form, its picture, a task and a month, and the advice listed.
//
// QUERY_SCREENSHOT=<file.png> also saves the screen with its advice (docs/query-screen.png).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  checkPictureKeepsItsName,
  chooseInline,
  choosePlant,
  pickerItems,
  pickerItemsLoaded,
  pictureOf,
  registerFromStart,
  saveDeviceScreenshot,
  screenshotPath,
  serviceSession,
  texts,
  view,
  waitForDepth,
} from './support.mjs';

const screenshot = screenshotPath('QUERY_SCREENSHOT');

describe('care advice', () => {
  const s = serviceSession(screenshot);

  test('a registered plant shows its picture and gets advice for a task and month', async () => {
    const { page } = s;
    // The service was started for this test, so the tag is new to it.
    const plant = { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' };
    const [task, month] = [texts.FirstChoiceItemTexts[0], texts.SecondChoiceItemTexts[4]];

    await registerFromStart(page, plant);
    await view(page, 'actionButton').click();
    await waitForDepth(page, 3);

    const query = view(page, 'queryButton');
    assert.ok(!(await query.isDisabled()));
    assert.deepEqual(await pickerItems(page, 'resultPicker'), []);
    await choosePlant(page, 'recordPicker', plant.tag);
    const picture = view(page, 'recordImage');
    await page.waitForFunction(
      (image) => image.complete && image.naturalWidth > 0,
      await picture.elementHandle(),
    );
    assert.ok((await picture.getAttribute('src')).includes(plant.family));
    assert.equal(await picture.getAttribute('alt'), pictureOf(plant.tag));

    await view(page, 'taskPicker').selectOption({ label: task });
    await view(page, 'monthPicker').selectOption({ label: month });
    await query.click();
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.QueryDoneText });
    await pickerItemsLoaded(page, 'resultPicker');
    const listed = await pickerItems(page, 'resultPicker');
    for (const item of listed) {
      assert.ok(item.startsWith(task + texts.ResultFieldSeparator + month), item);
      assert.ok(item.includes(texts.FourthLevelSeparator), item);
    }
    assert.equal(await page.getByRole('alertdialog').count(), 0);

    if (screenshot) {
      await chooseInline(page, 'resultPicker', 0);
      await saveDeviceScreenshot(page, screenshot);
    }
  });
});

describe('the picture on care advice', () => {
  const s = serviceSession();

  test('is named after its plant, and keeps that name when the next plant has no picture to show', async () => {
    await checkPictureKeepsItsName(s, { button: 'actionButton', picker: 'recordPicker', alerts: 1 });
  });
});
