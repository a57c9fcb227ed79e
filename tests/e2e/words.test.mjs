// In German, French and Spanish, at the largest text size on the phone (and in Spanish on the
// small phone too), a word that is too long for its line is broken only where a hyphen shows (a
// hyphen of its own or a soft hyphen of the resources or the stand-in's data), never
// mid-syllable: on every screen, with plants registered, and in its alerts; for the stand-in's
// words, every word it can send (its care advice for every family, task and season, its topics,
// products and offers), drawn where the screens draw them; and botanical families, which break
// nowhere, in the family picker and the register's rows.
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
const english = resource('resources.json');
// The longest botanical family name, on the plant registered.
const longestFamily = english.ChoiceItemTexts.reduce((a, b) => (b.length > a.length ? b : a));

// The words of the screen on top (and the alert over it) broken over two lines without a hyphen
// at the break, each with where it is broken ("Pflanzenr|egister"). With a probe, the words are
// those of `probe.text`, drawn in a copy of the view `probe.like` beside it, with its styles.
function wordsBrokenWithoutHyphen(probe = null) {
  const found = [];
  const top = document.querySelector('[data-top]');
  const alert = document.querySelector('.alert');
  const range = document.createRange();
  let roots = [top, alert];
  let copy = null;
  if (probe) {
    const like = top.querySelector(probe.like);
    copy = like.cloneNode(false);
    copy.removeAttribute('id');
    const text = document.createElement('bdi');
    text.textContent = probe.text;
    copy.append(text);
    like.after(copy);
    roots = [copy];
  }
  for (const root of roots.filter(Boolean)) {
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
  copy?.remove();
  return found;
}

// Every text the stand-in sends in `language` that a person reads: care advice for every family
// and task in each season, each family's topics, their products and their offers.
async function standInTexts(language) {
  const base = new URL(english.ServiceBaseAddress);
  const ask = async (head, family, links = []) => {
    let target = `${head}${encodeURIComponent('WORD-1')}${english.AddressJoinText}${encodeURIComponent(family)}`;
    target += `${english.ConstantLinkText}${english.RequestConstantText}`;
    for (const [link, value] of links) target += `${link}${encodeURIComponent(value)}`;
    const reply = await fetch(new URL(target, base), { headers: { 'Accept-Language': `${language},en;q=0.9` } });
    assert.equal(reply.status, 200, target);
    return reply.json();
  };
  const asRead = (text) => text.replaceAll('\u00ad', '');
  const texts = { advice: [], topics: [], products: [], offers: [] };
  for (const family of english.ChoiceItemTexts) {
    for (const task of english.FirstChoiceItemTexts) {
      for (const month of ['January', 'April', 'July', 'October']) {
        const items = await ask(english.QueryAddressHead, family, [
          [english.QueryFirstChoiceLink, task],
          [english.QuerySecondChoiceLink, month],
        ]);
        for (const item of items) texts.advice.push(item[english.FourValueRecordKeys[2]], item[english.FourValueRecordKeys[3]]);
      }
    }
    for (const { [english.OneValueRecordBKeys[0]]: topic } of await ask(english.SecondLevelHead, family)) {
      texts.topics.push(topic);
      const products = await ask(english.ThirdLevelHead, family, [[english.SecondLevelLink, asRead(topic)]]);
      for (const { [english.OneValueRecordCKeys[0]]: product } of products) {
        texts.products.push(product);
        const offers = await ask(english.FourthLevelHead, family, [
          [english.SecondLevelLink, asRead(topic)],
          [english.ThirdLevelLink, asRead(product)],
        ]);
        for (const offer of offers) texts.offers.push(offer[english.FourValueRecordBKeys[0]], offer[english.FourValueRecordBKeys[2]]);
      }
    }
  }
  return texts;
}

// The distinct words of `texts`, one after another on one line each as far as they fit.
const wordsOf = (texts) => [...new Set(texts.flatMap((text) => text.split(/\s+/)))].join(' ');

// Each language's walk through the application, collecting the broken words of each screen.
// The device: the phone (390 pt), or the small phone (320 pt).
for (const [locale, language, device] of [
  ['de_DE.UTF-8', 'de', 'phone'],
  ['fr_FR.UTF-8', 'fr', 'phone'],
  ['es_ES.UTF-8', 'es', 'phone'],
  ['es_ES.UTF-8', 'es', 'small'],
]) {
  describe(`words in ${language} on the ${device === 'small' ? 'small phone (320 pt)' : 'phone (390 pt)'}`, () => {
    const s = serviceSession(null, { locale });
    const texts = textsIn(language);
    const found = [];

    const settled = (page) =>
      page.evaluate(async () => {
        await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {})));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      });
    const look = async (where, probe = null) => {
      await settled(s.page);
      for (const word of await s.page.evaluate(wordsBrokenWithoutHyphen, probe)) found.push(`${where}: ${word}`);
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

    test(`every screen at ${largest}`, async () => {
      const { page } = s;
      const standIn = await standInTexts(language);
      await page.evaluate((choice) => document.querySelector(`[data-device-choice="${choice}"]`).click(), device);
      await page.waitForFunction((choice) => document.getElementById('device').dataset.device === choice, device);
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
      for (const family of english.ChoiceItemTexts) {
        await view(page, 'choicePicker').selectOption({ label: family });
        await look(`the family picker showing ${family}`);
      }
      await view(page, 'choicePicker').selectOption({ label: longestFamily });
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
      await look('every piece of care advice', {
        like: '[data-name="resultPicker"] .inline-option',
        text: wordsOf(standIn.advice),
      });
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
      for (const [name, words] of [
        ['topicPicker', standIn.topics],
        ['productPicker', standIn.products],
      ]) {
        await look(`every ${name} item`, { like: `.picker-box:has([data-name="${name}"]) .picker-shown`, text: wordsOf(words) });
      }
      await look('every offer', { like: '[data-name="offerPicker"] .inline-option', text: wordsOf(standIn.offers) });

      assert.deepEqual([...new Set(found)], []);
    });
  });
}
