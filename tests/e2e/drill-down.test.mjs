// Shopping for a plant's care on the device screen, against the stand-in plant service: a plant is
// registered through the form, then the drill-down screen walks from it to topics, products and
// offers. The service listens where the application's built-in base address points; it and the
// application are ended with SIGTERM after the test.
//
// DRILL_DOWN_SCREENSHOT=<file.png> also saves the screen with its offers (docs/drill-down-screen.png).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  checkPictureKeepsItsName,
  chooseInline,
  choosePlant,
  pickerItems as items,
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

const screenshot = screenshotPath('DRILL_DOWN_SCREENSHOT');

// Waits until a picker lists at least one item and returns its items.
async function itemsOnceLoaded(page, name) {
  await pickerItemsLoaded(page, name);
  return items(page, name);
}

const rose = { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' };

describe('shopping for care', () => {
  const s = serviceSession(screenshot);

  test('a registered plant leads to its picture, topics, products and offers, which can be cleared', async () => {
    const { page } = s;
    await registerFromStart(page, rose);

    await view(page, 'shopButton').click();
    await waitForDepth(page, 3);
    assert.deepEqual(await items(page, 'plantPicker'), [rose.tag]);
    for (const name of ['topicPicker', 'productPicker', 'offerPicker']) {
      assert.deepEqual(await items(page, name), [], name);
    }

    // The plant: its picture and its care topics.
    await choosePlant(page, 'plantPicker', rose.tag);
    const topics = await itemsOnceLoaded(page, 'topicPicker');
    const image = view(page, 'recordImage');
    await page.waitForFunction(
      (name) => {
        const img = document.querySelector(`[data-top] [data-name="${name}"]`);
        return img && img.complete && img.naturalWidth > 0;
      },
      'recordImage',
    );
    const source = await image.getAttribute('src');
    assert.ok(source.startsWith(texts.ServiceBaseAddress + rose.family + texts.ImageAddressLink), source);
    assert.equal(await image.evaluate((img) => img.classList.contains('broken')), false);
    assert.equal(await image.getAttribute('alt'), pictureOf(rose.tag));

    // A topic, then a product: its offers come after the success alert.
    await view(page, 'topicPicker').selectOption({ label: topics[0] });
    const products = await itemsOnceLoaded(page, 'productPicker');
    await view(page, 'productPicker').selectOption({ label: products[0] });
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.FourthLevelLoadedText });
    const offers = await itemsOnceLoaded(page, 'offerPicker');
    for (const offer of offers) {
      assert.ok(offer.includes(texts.FourthLevelSeparator), offer);
    }
    assert.ok(!(await view(page, 'actionButton').isDisabled()));
    assert.ok(await view(page, 'busyIndicator').isHidden());

    if (screenshot) {
      // An offer chosen, so that the picture shows one.
      await chooseInline(page, 'offerPicker', 0);
      await saveDeviceScreenshot(page, screenshot);
    }

    // Clearing empties the offers alone.
    await view(page, 'actionButton').click();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-top] [data-name="offerPicker"] [role="option"]').length === 0,
    );
    assert.deepEqual(await items(page, 'topicPicker'), topics);
    assert.deepEqual(await items(page, 'productPicker'), products);
    assert.equal(await page.getByRole('alertdialog').count(), 0);
  });
});

describe('the picture on shopping for care', () => {
  const s = serviceSession();

  // The picture lookup and the topics both fail.
  test('is named after its plant, and keeps that name when the next plant has no picture to show', async () => {
    await checkPictureKeepsItsName(s, { button: 'shopButton', picker: 'plantPicker', alerts: 2 });
  });
});
