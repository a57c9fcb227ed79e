// The device's language: the application starts in the language of its locale, its alerts and
// the stand-in's advice come in it, a picker with items and no choice says how many it holds,
// choosing a language on the device screen changes every page, and Arabic is right to left.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  answerAlert,
  audit,
  choosePlant,
  pickerItems,
  pickerItemsLoaded,
  serviceSession,
  textsIn,
  view,
  waitForDepth,
} from './support.mjs';

// What the closed picker shows: its choice, or its title (how many it holds when it holds some).
// As it reads: the soft hyphens of its long words are no part of them.
const shownTitle = (page, name) =>
  view(page, name).evaluate((select) => select.options[select.selectedIndex]?.textContent.replaceAll('\u00ad', ''));

async function pageLanguage(page) {
  return page.evaluate(() => ({ lang: document.documentElement.lang, dir: document.documentElement.dir }));
}

async function startScreenIn(page, t) {
  await page.locator('[data-top] .label', { hasText: t.StartTitleText }).first().waitFor();
  assert.equal(await view(page, 'registerButton').textContent(), t.SubmitTitleText);
}

// A missing tag on the register form: the alert in the language of `t`.
async function missingTagAlert(page, t) {
  const depth = Number(await page.locator('#device').getAttribute('data-depth'));
  await view(page, 'registerButton').click();
  await waitForDepth(page, depth + 1);
  await view(page, 'submitButton').click();
  await answerAlert(page, { title: t.ProblemTitleText, message: t.FirstEntryMissingText, button: t.DismissText });
}

describe('started with LANG=de_DE.UTF-8', () => {
  const s = serviceSession(null, { locale: 'de_DE.UTF-8' });
  const de = textsIn('de');

  test('the start screen, an alert and the stand-in’s advice are German; pickers count in German', async () => {
    const { page } = s;
    assert.deepEqual(await pageLanguage(page), { lang: 'de', dir: 'ltr' });
    await startScreenIn(page, de);
    await missingTagAlert(page, de);

    // 19 families and no choice: the picker says so, and so does what a screen reader reads.
    assert.equal(await shownTitle(page, 'choicePicker'), '19 Familien – eine auswählen');
    await view(page, 'keyEntry').fill('KAKTUS-1');
    await view(page, 'secondTextEntry').fill('Stachel');
    await view(page, 'choicePicker').selectOption({ label: 'Cactaceae' });
    await view(page, 'submitButton').click();
    await answerAlert(page, { title: de.SuccessTitleText, message: de.SubmitAcceptedText, button: de.DismissText });
    await view(page, 'homeButton').click();
    await waitForDepth(page, 2);

    await view(page, 'actionButton').click();
    await waitForDepth(page, 3);
    assert.equal(await shownTitle(page, 'taskPicker'), '5 Pflegeaufgaben – eine auswählen');
    assert.equal(await shownTitle(page, 'monthPicker'), '12 Monate – einen auswählen');
    assert.deepEqual(await pickerItems(page, 'taskPicker'), de.FirstChoiceItemTexts);
    await choosePlant(page, 'recordPicker', 'KAKTUS-1');
    await view(page, 'taskPicker').selectOption({ label: 'Gießen' });
    await view(page, 'monthPicker').selectOption({ label: 'Januar' });
    await view(page, 'queryButton').click();
    await answerAlert(page, { title: de.SuccessTitleText, message: de.QueryDoneText, button: de.DismissText });
    await pickerItemsLoaded(page, 'resultPicker');
    // As it reads: the stand-in's long words carry soft hyphens.
    const advice = (await pickerItems(page, 'resultPicker')).map((item) => item.replaceAll('\u00ad', ''));
    assert.ok(
      advice[0].startsWith('Gießen · Januar · Fast trocken halten: höchstens einmal im Monat ein wenig gießen.'),
      advice[0],
    );
    // Drawn inline, it says how many under its label.
    const adviceCount = await page.locator('[data-top] .inline-count').textContent();
    assert.equal(adviceCount.replaceAll('\u00ad', ''), '2 Tipps – einen zum Lesen auswählen');
  });
});

describe('started with LANG=fr_FR.UTF-8', () => {
  const s = serviceSession(null, { locale: 'fr_FR.UTF-8' });
  const fr = textsIn('fr');
  const es = textsIn('es');

  test('speaks French, and a language chosen on the device screen changes every page', async () => {
    const { page, browser, app } = s;
    await startScreenIn(page, fr);
    await missingTagAlert(page, fr);

    const second = await browser.context.newPage();
    await second.goto(app.address);
    await second.locator('body[data-connected="true"]').waitFor();
    await page.getByRole('radio', { name: 'Español' }).click();
    for (const each of [page, second]) {
      await startScreenIn(each, es);
      assert.deepEqual(await pageLanguage(each), { lang: 'es', dir: 'ltr' });
      assert.equal(await each.getByRole('radio', { name: 'Español' }).getAttribute('aria-checked'), 'true');
    }
    await missingTagAlert(second, es);
    await second.close();
  });
});

describe('started with LANG=ar_EG.UTF-8', () => {
  const s = serviceSession(null, { locale: 'ar_EG.UTF-8' });
  const ar = textsIn('ar');

  test('is right to left in Arabic, keeps people’s texts in their own direction and passes the audit', async () => {
    const { page } = s;
    assert.deepEqual(await pageLanguage(page), { lang: 'ar', dir: 'rtl' });
    await startScreenIn(page, ar);
    // The start screen's buttons run from the right.
    const button = await view(page, 'registerButton').boundingBox();
    const screen = await page.locator('#screen').boundingBox();
    assert.ok(await view(page, 'registerButton').evaluate((b) => getComputedStyle(b).direction === 'rtl'));
    assert.ok(button.x + button.width <= screen.x + screen.width);
    await audit(page, 'the Arabic start screen');

    await missingTagAlert(page, ar);
    await audit(page, 'the Arabic register form');
    // A tag in Latin letters keeps its own direction in the Arabic form.
    await view(page, 'keyEntry').fill('ROSE-07');
    assert.equal(await view(page, 'keyEntry').evaluate((e) => getComputedStyle(e).unicodeBidi), 'plaintext');
    assert.equal(await shownTitle(page, 'choicePicker'), '19 فصيلة — اختر واحدة');
    await page.locator('#text-size').fill('11');
    await audit(page, 'the Arabic register form at the largest text size');
  });
});
