// In German, French and Spanish, at the largest text size on the phone, a word of the
// application's own texts that is too long for its line is broken only where a hyphen shows (a
// hyphen of its own or a soft hyphen of the resources), never mid-syllable: on every screen, with
// one plant registered, and in its alerts. Words of others (the service's advice and offers,
// botanical names, which are sent as they are) are told, not failed: without the browser's
// hyphenation they break where they must.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  chooseInline,
  choosePlant,
  pickerItemsLoaded,
  resource,
  serviceSession,
  textsIn,
  view,
  waitForDepth,
} from './support.mjs';

const largest = 'ax5';
const sizeIndex = 11;

// The words of the screen on top (and the alert over it) broken over two lines without a hyphen
// at the break, each with where it is broken ("Pflanzenr|egister").
function wordsBrokenWithoutHyphen() {
  const found = [];
  const top = document.querySelector('[data-top]');
  const alert = document.querySelector('.alert');
  const range = document.createRange();
  for (const root of [top, alert].filter(Boolean)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const style = getComputedStyle(text.parentElement);
      if (style.visibility === 'hidden' || text.parentElement.closest('[hidden]')) continue;
      for (const word of text.data.matchAll(/\S+/g)) {
        let previous = null;
        for (let i = 0; i < word[0].length; ++i) {
          range.setStart(text, word.index + i);
          range.setEnd(text, word.index + i + 1);
          // The last box: a character right after a broken soft hyphen also gets the drawn hyphen's.
          const box = [...range.getClientRects()].findLast((r) => r.width > 0 && r.height > 0);
          if (!box) continue;
          // A character below the one before it starts a new line.
          if (previous && box.top > previous.top + previous.height / 2) {
            const before = word[0].slice(0, i);
            if (!/[-\u00ad\u2010\u2013\u2014/]$/.test(before)) {
              found.push(`${before}|${word[0].slice(i)}`.replaceAll('\u00ad', ''));
            }
          }
          previous = box;
        }
      }
    }
  }
  return found;
}

// Each language's walk through the application, collecting the broken words of each screen.
for (const [locale, language] of [
  ['de_DE.UTF-8', 'de'],
  ['fr_FR.UTF-8', 'fr'],
  ['es_ES.UTF-8', 'es'],
]) {
  describe(`words in ${language}`, () => {
    const s = serviceSession(null, { locale });
    const texts = textsIn(language);
    const found = [];
    // The words of the language's own texts, as they read.
    const own = new Set(
      Object.values(resource(`${language}.json`))
        .flat()
        .flatMap((text) => text.replaceAll('\u00ad', '').split(/\P{L}+/u)),
    );
    const isOwn = (broken) =>
      broken
        .replace('|', '')
        .split(/\P{L}+/u)
        .filter(Boolean)
        .every((part) => own.has(part));

    const settled = (page) =>
      page.evaluate(async () => {
        await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {})));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      });
    const look = async (where) => {
      await settled(s.page);
      for (const word of await s.page.evaluate(wordsBrokenWithoutHyphen)) found.push(`${where}: ${word}`);
    };
    const tapToNextPage = async (name) => {
      const depth = Number(await s.page.locator('#device').getAttribute('data-depth'));
      await view(s.page, name).click();
      await waitForDepth(s.page, depth + 1);
    };
    // Looks at the alert shown, then answers it with `button`.
    const alertSeen = async (where, button = texts.DismissText) => {
      const dialog = s.page.getByRole('alertdialog');
      await dialog.waitFor();
      await look(where);
      await dialog.getByRole('button', { name: button, exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
    };

    test(`every screen at ${largest} on the phone`, async (t) => {
      const { page } = s;
      await page.locator('#text-size').fill(String(sizeIndex));
      await page.waitForFunction((wanted) => document.getElementById('screen').dataset.textSize === wanted, largest);
      assert.equal(await page.evaluate(() => document.documentElement.lang), language);
      await look('start');

      await tapToNextPage('registerButton');
      await look('register form');
      await view(page, 'submitButton').click();
      await alertSeen('a missing tag');
      await view(page, 'keyEntry').fill('ROSE-07');
      await view(page, 'secondTextEntry').fill('Rosa');
      await view(page, 'choicePicker').selectOption({ index: 1 });
      await view(page, 'submitButton').click();
      await alertSeen('registered');
      await view(page, 'recordList').locator('[data-kind="row"]').first().waitFor();
      await look('register with a plant');

      await view(page, 'recordList').locator('[data-kind="row"]').first().click();
      await waitForDepth(page, 2);
      await look('the plant');
      await view(page, 'deleteButton').click();
      await alertSeen('removing the plant', texts.DeleteCancelText);
      await tapToNextPage('openButton');
      await tapToNextPage('homeButton');

      await tapToNextPage('actionButton');
      await look('care advice');
      await choosePlant(page, 'recordPicker', 'ROSE-07');
      await view(page, 'taskPicker').selectOption({ index: 1 });
      await view(page, 'monthPicker').selectOption({ index: 1 });
      await view(page, 'queryButton').click();
      await alertSeen('advice received');
      await pickerItemsLoaded(page, 'resultPicker');
      await chooseInline(page, 'resultPicker', 0);
      await look('care advice chosen');
      await tapToNextPage('homeButton');

      await tapToNextPage('shopButton');
      await look('shopping');
      await choosePlant(page, 'plantPicker', 'ROSE-07');
      for (const name of ['topicPicker', 'productPicker']) {
        await view(page, name).locator('option:not([value="-1"])').first().waitFor({ state: 'attached' });
        await view(page, name).selectOption({ index: 1 });
      }
      await alertSeen('offers loaded');
      await pickerItemsLoaded(page, 'offerPicker');
      await chooseInline(page, 'offerPicker', 0);
      await look('shopping down to an offer');

      const words = [...new Set(found)];
      for (const word of words.filter((w) => !isOwn(w.slice(w.indexOf(': ') + 2))))
        t.diagnostic(`not the application's: ${word}`);
      assert.deepEqual(
        words.filter((w) => isOwn(w.slice(w.indexOf(': ') + 2))),
        [],
      );
    });
  });
}
