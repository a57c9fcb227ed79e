// Whatever locale the application is started in, it starts in one language it speaks: the page's
// language and direction, its counts and its texts agree, and a name no locale has (5,000 bytes)
// ends nothing. In Arabic, a plant's tag reads in order wherever it is drawn.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { answerAlert, choosePlant, serviceSession, textsIn, view, waitForDepth } from './support.mjs';

const pageLanguage = (page) =>
  page.evaluate(() => ({ lang: document.documentElement.lang, dir: document.documentElement.dir }));
const shownTitle = (page, name) =>
  view(page, name).evaluate((select) => select.options[select.selectedIndex]?.textContent);

const cases = [
  { locale: `de_${'D'.repeat(4997)}`, lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'de-DE', lang: 'de', dir: 'ltr', families: null },
  { locale: 'he_IL.UTF-8', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'ja_JP.UTF-8', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'pt_BR.UTF-8', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'sr_RS@latin', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'fa_IR', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: 'C', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
  { locale: '', lang: 'en', dir: 'ltr', families: '19 families — choose one' },
];

for (const c of cases) {
  describe(`started with LANG=${c.locale.slice(0, 20)}`, () => {
    const s = serviceSession(null, { locale: c.locale });
    const t = textsIn(c.lang);

    test('shows one language it speaks, in its direction, counted by its rules', async () => {
      const { page } = s;
      assert.deepEqual(await pageLanguage(page), { lang: c.lang, dir: c.dir });
      const chosen = page.locator(`[data-language-choice="${c.lang}"]`);
      assert.equal(await chosen.getAttribute('aria-checked'), 'true');
      await page.locator('[data-top] .label', { hasText: t.StartTitleText }).first().waitFor();
      await view(page, 'registerButton').click();
      await waitForDepth(page, 1);
      const families = c.families ?? t.FamilyCountFormat.replace(/^.*other \{# ([^}]*)\}\}$/, '19 $1');
      assert.equal(await shownTitle(page, 'choicePicker'), families);
      await view(page, 'keyEntry').fill('376-MINT');
      await view(page, 'secondTextEntry').fill('Mint');
      await view(page, 'choicePicker').selectOption({ label: 'Lamiaceae' });
      await view(page, 'submitButton').click();
      await answerAlert(page, { title: t.SuccessTitleText, message: t.SubmitAcceptedText, button: t.DismissText });
    });
  });
}

// Where the characters of `text` are drawn inside the element: the left edge of each, in order.
function drawnEdges(locator, text) {
  return locator.evaluate((element, wanted) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(wanted);
      if (at < 0) continue;
      return [...wanted].map((_, i) => {
        const range = document.createRange();
        range.setStart(node, at + i);
        range.setEnd(node, at + i + 1);
        return range.getBoundingClientRect().left;
      });
    }
    return null;
  }, text);
}

// A Latin text reads left to right: each of its characters is drawn right of the one before.
async function readsInOrder(locator, text, where) {
  const edges = await drawnEdges(locator, text);
  assert.ok(edges, `${where}: "${text}" is not drawn`);
  for (let i = 1; i < edges.length; ++i) {
    assert.ok(edges[i] > edges[i - 1], `${where}: "${text}" is not drawn in order (${edges.join(', ')})`);
  }
}

describe('started with LANG=ar_EG.UTF-8', () => {
  const s = serviceSession(null, { locale: 'ar_EG.UTF-8' });
  const ar = textsIn('ar');

  test('a plant tag reads in order in the title, the picker closed and open, and rows', async () => {
    const { page } = s;
    assert.deepEqual(await pageLanguage(page), { lang: 'ar', dir: 'rtl' });
    await view(page, 'registerButton').click();
    await waitForDepth(page, 1);
    // Counted in the digits ids and prices are written in.
    assert.equal(await shownTitle(page, 'choicePicker'), '19 فصيلة — اختر واحدة');
    await view(page, 'keyEntry').fill('376-MINT');
    await view(page, 'secondTextEntry').fill('نعناع');
    await view(page, 'choicePicker').selectOption({ label: 'Lamiaceae' });
    await view(page, 'submitButton').click();
    await answerAlert(page, { title: ar.SuccessTitleText, message: ar.SubmitAcceptedText, button: ar.DismissText });

    // The row: its text in order, aligned as the page runs (from the right), like an Arabic row.
    const row = view(page, 'recordList').locator('[data-kind="row"]').filter({ hasText: '376-MINT' });
    await readsInOrder(row, '376-MINT', 'the row');
    const gaps = await row.locator('.label').first().evaluate((label) => {
      const range = document.createRange();
      range.selectNodeContents(label);
      const text = range.getBoundingClientRect();
      const box = label.getBoundingClientRect();
      return { start: box.right - text.right, end: text.left - box.left };
    });
    assert.ok(gaps.start < 2 && gaps.end > 2, JSON.stringify(gaps));

    await row.click();
    await waitForDepth(page, 2);
    await readsInOrder(page.locator('[data-top] .label[data-role="title"]'), '376-MINT', 'the title');
  });

  test('the plant picker shows the tag in order, closed and open', async () => {
    const { page } = s;
    // Two language changes start the application again, alone on the stack, in Arabic.
    await page.getByRole('radio', { name: 'English' }).click();
    await page.getByRole('radio', { name: 'العربية' }).click();
    await page.locator('[data-top] .label', { hasText: ar.StartTitleText }).first().waitFor();
    await waitForDepth(page, 0);
    await view(page, 'actionButton').click();
    await waitForDepth(page, 1);
    await choosePlant(page, 'recordPicker', '376-MINT');
    await readsInOrder(view(page, 'recordPicker'), '376-MINT', 'the closed picker');
    await view(page, 'recordPicker').click();
    const option = page.locator('[data-top] .picker-option', { hasText: '376-MINT' });
    await option.waitFor();
    await readsInOrder(option, '376-MINT', 'the open picker');
    await page.keyboard.press('Escape');
  });

  test('Arabic is drawn in a Noto Arabic face', async () => {
    const { page } = s;
    const client = await page.context().newCDPSession(page);
    await client.send('DOM.enable');
    await client.send('CSS.enable');
    const { root } = await client.send('DOM.getDocument', { depth: -1 });
    const { nodeId } = await client.send('DOM.querySelector', {
      nodeId: root.nodeId,
      selector: '[data-top] .label[data-role="title"]',
    });
    const { fonts } = await client.send('CSS.getPlatformFontsForNode', { nodeId });
    assert.ok(
      fonts.some((f) => /^Noto (Sans|Naskh|Kufi) Arabic/.test(f.familyName)),
      JSON.stringify(fonts),
    );
    assert.ok(!fonts.some((f) => f.familyName === 'DejaVu Sans'), JSON.stringify(fonts));
  });
});
