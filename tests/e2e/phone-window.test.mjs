// The device screen on a window the size of a phone: the application fills the window at its own
// size, without the frame, with the device's controls behind one button; on a larger window the
// small phone (375 x 667) is drawn beside the others. And the page as a web page: its files come
// compressed when the browser takes gzip, with a validator that a reload revalidates.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { gunzipSync } from 'node:zlib';
import { describe, test } from 'node:test';
import { appSession, audit, view } from './support.mjs';

// What the screen and the window measure, and what of the page is shown.
const measured = (page) =>
  page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const body = getComputedStyle(document.querySelector('[data-top] .label[data-role="title"]'));
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    return {
      screenWidth: screen.width,
      screenHeight: screen.height,
      left: screen.left,
      top: screen.top,
      windowWidth: innerWidth,
      windowHeight: innerHeight,
      titleSize: parseFloat(body.fontSize),
      frame: getComputedStyle(document.getElementById('device')).paddingTop,
      controls: shown('controls'),
      button: shown('controls-button'),
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    };
  });

const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// One GET of the page's file `path` with the given request headers: status, headers and body.
function get(app, path, headers) {
  return new Promise((done, failed) => {
    const url = new URL(`${path}?token=${app.token}`, app.origin);
    request(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    })
      .on('error', failed)
      .end();
  });
}

describe('on a window the size of a phone', () => {
  const s = appSession();

  test('the application fills the window at its own size, without the frame', async () => {
    const { page } = s;
    for (const size of [
      { width: 390, height: 844 },
      { width: 320, height: 568 },
    ]) {
      await page.setViewportSize(size);
      await settle(page);
      const m = await measured(page);
      assert.ok(m.screenWidth >= 0.95 * m.windowWidth, `${size.width}: the screen is ${m.screenWidth} px wide`);
      assert.ok(m.screenHeight >= 0.95 * m.windowHeight, `${size.width}: the screen is ${m.screenHeight} px high`);
      assert.deepEqual([m.left, m.top, m.frame], [0, 0, '0px'], `${size.width}: no frame`);
      assert.equal(m.titleSize, 34, `${size.width}: drawn at its own size`);
      assert.deepEqual([m.controls, m.button], [false, true], `${size.width}: the controls behind one button`);
      assert.ok(m.sideways <= 0, `${size.width}: nothing scrolls sideways`);
      await audit(page, `the start screen filling a ${size.width} px window`);
    }
  });

  test('the device’s controls open behind their button, and Escape closes them', async () => {
    const { page } = s;
    const button = page.locator('#controls-button');
    assert.equal(await button.getAttribute('aria-expanded'), 'false');
    await button.click();
    assert.equal(await button.getAttribute('aria-expanded'), 'true');
    await page.getByRole('radiogroup', { name: 'Appearance' }).waitFor();
    await page.getByRole('radio', { name: 'Dark' }).click();
    await page.waitForFunction(() => document.documentElement.dataset.appearance === 'dark');
    await audit(page, 'the controls open on a phone-sized window');
    await page.getByRole('radio', { name: 'System' }).click();
    await page.keyboard.press('Escape');
    assert.equal(await button.getAttribute('aria-expanded'), 'false');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'controls-button');
    // The application under them is there to use.
    await view(page, 'registerButton').click();
    await page.waitForFunction(() => document.querySelector('#device').dataset.depth === '1');
  });

  test('on a larger window the small phone is drawn at 375 x 667 in its frame', async () => {
    const { page } = s;
    await page.setViewportSize({ width: 1000, height: 1000 });
    await page.locator('[data-device-choice="small"]').click();
    await settle(page);
    const m = await measured(page);
    assert.deepEqual([m.screenWidth, m.screenHeight], [375, 667]);
    assert.deepEqual([m.controls, m.button], [true, false]);
    await page.locator('[data-device-choice="phone"]').click();
    await page.setViewportSize({ width: 480, height: 960 });
  });

  test('the page’s files come compressed when gzip is accepted, and a reload revalidates them', async () => {
    const { app } = s;
    const plain = await get(app, '/screen.css', {});
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    const tag = plain.headers.etag;
    assert.match(tag ?? '', /^"[0-9a-f]+"$/);
    assert.match(plain.headers['cache-control'], /no-cache/);

    const packed = await get(app, '/screen.css', { 'Accept-Encoding': 'gzip, deflate, br' });
    assert.equal(packed.headers['content-encoding'], 'gzip');
    assert.equal(packed.headers.vary, 'Accept-Encoding');
    assert.equal(packed.headers.etag, tag);
    assert.deepEqual(gunzipSync(packed.body), plain.body);
    assert.ok(packed.body.length < plain.body.length / 2, `${packed.body.length} of ${plain.body.length} bytes`);
    // Refused by a weight of 0, it comes as it is.
    const refused = await get(app, '/screen.css', { 'Accept-Encoding': 'gzip;q=0, identity' });
    assert.equal(refused.headers['content-encoding'], undefined);

    const again = await get(app, '/screen.css', { 'If-None-Match': tag, 'Accept-Encoding': 'gzip' });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const changed = await get(app, '/screen.css', { 'If-None-Match': '"0"' });
    assert.equal(changed.status, 200);

    // The browser itself is given the page's files compressed, and a reload revalidates them.
    const page = await s.browser.context.newPage();
    const browser = await s.browser.context.newCDPSession(page);
    await browser.send('Network.enable');
    await browser.send('Network.setCacheDisabled', { cacheDisabled: true });
    const sheet = (from) => from.waitForResponse((r) => new URL(r.url()).pathname === '/screen.css');
    let loaded = sheet(page);
    await page.goto(app.address);
    assert.equal((await (await loaded).allHeaders())['content-encoding'], 'gzip');
    await browser.send('Network.setCacheDisabled', { cacheDisabled: false });
    const revalidated = [];
    browser.on('Network.responseReceived', ({ response }) => {
      if (new URL(response.url).pathname === '/screen.css') revalidated.push(response.status);
    });
    loaded = sheet(page);
    await page.reload();
    await loaded;
    await page.locator('[data-top][data-kind="page"]').waitFor();
    assert.deepEqual(revalidated, [304], 'the style sheet revalidated, not fetched again');
    await page.close();
  });
});
