// A service that refuses a plant with a message of a megabyte: the alert comes soon, its message
// cut to what a person reads and scrolling inside the alert, while its button stays in the
// window at every text size. The service here is a small server of the test's own, listening
// where the application's built-in base address points.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { openScreen, register, startApplication, startBrowser, texts, view, waitForDepth } from './support.mjs';

const megabyte = 'Refused. '.repeat(Math.ceil(1_000_000 / 9)).slice(0, 1_000_000);

// Answers every registration with a refusal whose message is a megabyte long.
function startRefusingService() {
  const [status, message] = texts.SubmitReplyItemKeys;
  const body = JSON.stringify([{ [status]: 'refused', [message]: megabyte }]);
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
    response.end(body);
  });
  const base = new URL(texts.ServiceBaseAddress);
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(Number(base.port), base.hostname, () => done(server));
  });
}

describe('a refusal with a message of a megabyte', () => {
  const s = {};
  before(async () => {
    s.service = await startRefusingService();
    s.app = await startApplication();
    s.browser = await startBrowser();
    s.page = await openScreen(s.browser.context, s.app.address);
  });
  after(async () => {
    await s.browser?.close();
    await s.app?.stop();
    await new Promise((done) => (s.service ? s.service.close(done) : done()));
  });

  test('comes within 5 s, cut to a paragraph, with its button in the window at every text size', async () => {
    const { page } = s;
    await view(page, 'registerButton').click();
    await waitForDepth(page, 1);
    const sent = Date.now();
    await register(page, { tag: 'LONG-1', nickname: 'Wordy', family: texts.ChoiceItemTexts[0] });
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    const took = Date.now() - sent;
    assert.ok(took < 5000, `the alert came after ${took} ms`);
    const message = await dialog.locator('.alert-message').textContent();
    // The service's words come isolated in their own direction.
    assert.ok(message.includes('\u2068Refused.'), message.slice(0, 80));
    const shown = message.replace(/[\u2066-\u2069]/g, '');
    assert.ok(shown.startsWith(`${texts.SubmitRejectedText} Refused.`), shown.slice(0, 80));
    assert.ok(shown.endsWith('…'), 'cut with an ellipsis');
    assert.ok([...shown].length <= texts.SubmitRejectedText.length + 1 + 1000 + 1, `${[...shown].length} characters`);

    const window = page.viewportSize();
    for (const size of ['0', '3', '11']) {
      await page.locator('#text-size').fill(size);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const button = dialog.getByRole('button', { name: texts.DismissText, exact: true });
      const box = await button.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= window.height, `text size ${size}: the button at ${box.y}`);
      // Longer than the alert's room, the message scrolls inside it, and the keyboard can reach
      // it to scroll it.
      const region = await dialog.locator('.alert-text').evaluate((e) => ({
        scrolls: e.scrollHeight > e.clientHeight,
        focusable: e.tabIndex === 0,
      }));
      assert.equal(region.focusable, region.scrolls, `text size ${size}: focusable when it scrolls`);
      if (size === '11') assert.ok(region.scrolls, 'at the largest size the message scrolls');
    }
    await page.locator('#text-size').fill('3');
    await dialog.getByRole('button', { name: texts.DismissText, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await view(page, 'keyEntry').inputValue(), 'LONG-1', 'the entries stay for another try');
  });
});
