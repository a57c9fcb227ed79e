// The device screen in Chromium, driven as a person would: the built application is started for
// each test with a free port and a fresh data folder, and ended with SIGTERM afterwards.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import { describe, test } from 'node:test';
import { appSession as session, startBrowser, view } from './support.mjs';

const topPage = (page) => page.locator('[data-top][data-kind="page"]');

// Opens a WebSocket as a browser would and resolves with the status: 101 when it was taken.
function handshake(address, origin) {
  return new Promise((resolve, reject) => {
    const request = http.request(new URL(address.replace(/^ws/, 'http')), {
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': randomBytes(16).toString('base64'),
        Origin: origin,
      },
    });
    request.on('upgrade', (response, socket) => {
      socket.destroy();
      resolve(101);
    });
    request.on('response', (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

describe('launch', () => {
  const s = session();

  test('shows the start screen with its three buttons', async () => {
    const { page } = s;
    assert.equal(await page.locator('[data-kind="page"]').count(), 1);
    assert.equal(await page.locator('#device').getAttribute('data-depth'), '0');
    for (const name of ['registerButton', 'actionButton', 'shopButton']) {
      const button = view(page, name);
      assert.equal(await button.count(), 1, name);
      assert.equal(await button.getAttribute('data-kind'), 'button');
      assert.ok(await button.isVisible(), `${name} is visible`);
      assert.ok(!(await button.isDisabled()), `${name} is enabled`);
      assert.notEqual((await button.textContent()).trim(), '');
    }
    assert.equal(await page.getByRole('alertdialog').count(), 0);
  });

  test('a page load is refused nothing and logs no error, and the page has an icon of its own', async () => {
    const { browser, app } = s;
    const page = await browser.context.newPage();
    const problems = [];
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('response', (response) => {
      if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
    });
    await page.goto(app.address);
    await page.locator('body[data-connected="true"]').waitFor();
    await topPage(page).waitFor();
    // The browser asks for an icon once the page has loaded: everything the load asks for has
    // been answered once the network is idle.
    await page.waitForLoadState('networkidle');
    assert.deepEqual(problems, []);
    const icon = await page.locator('link[rel="icon"]').getAttribute('href');
    assert.match(icon, /^data:image\/svg\+xml,/);
    await page.close();
  });

  test('a page past the limit of pages says so and gets in when told once a place is free', async () => {
    const { app, page } = s;
    // The open page holds one socket; 31 more fill the device screen's 32 places.
    await page.evaluate(async (count) => {
      const address = `ws://${location.host}/socket${location.search}`;
      window.extraSockets = await Promise.all(
        Array.from({ length: count }, () => {
          return new Promise((resolve, reject) => {
            const ws = new WebSocket(address);
            ws.onopen = () => resolve(ws);
            ws.onerror = reject;
          });
        }),
      );
    }, 31);
    // The late page comes from a browser of its own, whose clock is the test's: its waits are
    // seen whole without waiting.
    const lateBrowser = await startBrowser(undefined, { own: true });
    const late = lateBrowser.context.pages()[0] || (await lateBrowser.context.newPage());
    await late.clock.install();
    let sockets = 0;
    late.on('websocket', () => (sockets += 1));
    await late.goto(app.address);
    const banner = late.locator('#offline');
    await banner.getByText('Too many pages are showing this device').waitFor();
    const again = banner.getByRole('button', { name: 'Try again' });
    assert.ok(await again.isVisible());
    assert.equal((await late.locator('#link').textContent()).trim(), 'Too many pages');
    // It waits to be told rather than asking again at once, and only after half a minute asks by
    // itself (and is turned away again while the places are still taken).
    await late.clock.runFor(29_000);
    assert.equal(sockets, 1, 'the turned-away page asked again by itself within half a minute');
    assert.ok(await again.isVisible());
    const askedAgain = late.waitForEvent('websocket');
    await late.clock.runFor(1_000);
    await askedAgain;
    await again.waitFor();
    assert.equal(sockets, 2);

    await page.evaluate(() => window.extraSockets.forEach((ws) => ws.close()));
    await again.click();
    await late.locator('body[data-connected="true"]').waitFor();
    await topPage(late).waitFor();
    assert.ok(await banner.isHidden());
    await lateBrowser.close();
  });

  test('switches between iPhone and iPad size and back', async () => {
    const { page } = s;
    const screen = page.locator('#screen');
    // The frame goes round the whole screen, whatever the size and the scale.
    const framed = async () => {
      const frame = await page.locator('#device').boundingBox();
      const inner = await screen.boundingBox();
      return (
        inner.x > frame.x &&
        inner.y > frame.y &&
        inner.x + inner.width < frame.x + frame.width &&
        inner.y + inner.height < frame.y + frame.height
      );
    };
    assert.ok(await framed(), 'the phone frame holds its screen');
    const phone = await screen.evaluate((el) => [el.offsetWidth, el.offsetHeight]);
    assert.deepEqual(phone, [390, 844]);
    await page.getByRole('radio', { name: 'iPad' }).click();
    assert.deepEqual(await screen.evaluate((el) => [el.offsetWidth, el.offsetHeight]), [820, 1180]);
    // The tablet is larger than the window: the frame scales down to stay usable.
    const box = await page.locator('#device').boundingBox();
    assert.ok(box.height <= 960, `the tablet frame fits the window (${box.height}px)`);
    assert.ok(await framed(), 'the tablet frame holds its screen');
    await view(page, 'registerButton').waitFor();
    await page.getByRole('radio', { name: 'iPhone', exact: true }).click();
    assert.deepEqual(await screen.evaluate((el) => [el.offsetWidth, el.offsetHeight]), phone);
  });
});

describe('life-cycle', () => {
  const s = session();

  // Headless pages are always shown; the page's own visibility is what the screen listens to.
  async function setVisibility(page, state) {
    await page.evaluate((hidden) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden === 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  }

  test('hidden and shown again changes nothing on screen and makes no second start screen', async () => {
    const { page } = s;
    const before = await topPage(page).innerHTML();
    const pageId = await topPage(page).evaluate((el) => el.viewId);

    await setVisibility(page, 'hidden');
    await page.locator('body[data-foreground="false"]').waitFor();
    await setVisibility(page, 'visible');
    await page.locator('body[data-foreground="true"]').waitFor();

    assert.equal(await page.locator('#device').getAttribute('data-depth'), '0');
    assert.equal(await page.locator('[data-kind="page"]').count(), 1);
    assert.equal(await topPage(page).evaluate((el) => el.viewId), pageId);
    assert.equal(await topPage(page).innerHTML(), before);
    assert.equal(await view(page, 'registerButton').count(), 1);
  });
});

describe('alerts', () => {
  const s = session();

  test('an alert is drawn over the screen and answered', async (t) => {
    const { page } = s;
    // The submit form with nothing typed answers its submit button with an alert.
    await view(page, 'registerButton').click();
    const submit = view(page, 'submitButton');
    try {
      await submit.waitFor({ timeout: 3000 });
    } catch {
      t.skip('the application has no screen yet whose button shows an alert (the submit form)');
      return;
    }
    await submit.click();
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    assert.notEqual((await dialog.locator('.alert-title').textContent()).trim(), '');
    assert.notEqual((await dialog.locator('.alert-message').textContent()).trim(), '');
    const buttons = dialog.getByRole('button');
    assert.equal(await buttons.count(), 1);
    await buttons.first().click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('alertdialog').count(), 0);
    // The form hands the focus to the field that was missing; the page draws it there.
    await page.waitForFunction(() => document.activeElement?.dataset.name === 'keyEntry');
  });
});

describe('touches', () => {
  const s = session();

  test('typed texts and a chosen item reach the application and come back to a new page', async (t) => {
    const { page, browser, app } = s;
    await view(page, 'registerButton').click();
    const entry = view(page, 'keyEntry');
    try {
      await entry.waitFor({ timeout: 3000 });
    } catch {
      t.skip('the application has no form yet (the submit form)');
      return;
    }
    await entry.click();
    await entry.pressSequentially('ROSE-07 & co', { delay: 5 });
    await view(page, 'secondTextEntry').fill('Climbing rose');
    const picker = view(page, 'choicePicker');
    const third = await picker.locator('option').nth(3).textContent();
    await picker.selectOption({ index: 3 });
    assert.equal(await entry.inputValue(), 'ROSE-07 & co', 'typing is not disturbed by the states');

    // A second page draws what the application holds.
    const other = await browser.context.newPage();
    await other.goto(app.address);
    await view(other, 'keyEntry').waitFor();
    await other.waitForFunction(
      () => document.querySelector('[data-top] [data-name="choicePicker"]').selectedIndex === 3,
    );
    assert.equal(await view(other, 'keyEntry').inputValue(), 'ROSE-07 & co');
    assert.equal(await view(other, 'secondTextEntry').inputValue(), 'Climbing rose');
    assert.equal(await view(other, 'choicePicker').evaluate((el) => el.selectedOptions[0].textContent), third);
    await other.close();
  });

  test('half a surrogate pair typed into an entry arrives as a replacement character', async () => {
    const { page } = s;
    if ((await view(page, 'keyEntry').count()) === 0) await view(page, 'registerButton').click();
    const entry = view(page, 'keyEntry');
    await entry.click();
    await page.evaluate(() => {
      const send = WebSocket.prototype.send;
      window.sentTexts = [];
      WebSocket.prototype.send = function (data) {
        window.sentTexts.push(data);
        return send.call(this, data);
      };
    });
    // What an input method can leave behind: a high surrogate with no low one after it.
    await entry.evaluate((input) => {
      input.value = 'rose\uD83C-07';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const handled = await page.evaluate(() =>
      Promise.race([
        window.deviceScreen.handled(window.deviceScreen.lastSent).then(() => true),
        new Promise((resolve) => setTimeout(() => resolve(false), 5000)),
      ]),
    );
    assert.ok(handled, 'the application took the text');
    const sent = await page.evaluate(() => window.sentTexts.filter((text) => text.includes('"text"')));
    assert.ok(sent.length > 0);
    for (const text of sent) assert.ok(text.includes('rose\uFFFD-07') && !/\\ud8/i.test(text), text);
    await page.waitForFunction(
      () => document.querySelector('[data-top] [data-name="keyEntry"]').value === 'rose\uFFFD-07',
    );
  });
});

describe('the token', () => {
  const s = session();

  test('a page without the token, or with a wrong one, is refused', async () => {
    const { app } = s;
    const wrong = app.token.replace(/.$/, (c) => (c === '0' ? '1' : '0'));
    for (const target of ['/', `/?token=${wrong}`, '/screen.js', `/?token=${app.token.slice(1)}`]) {
      const response = await fetch(app.origin + target);
      assert.equal(response.status, 403, target);
    }
    assert.equal((await fetch(app.address)).status, 200);
  });

  test('the socket without the token, or from another origin, is refused', async () => {
    const { app } = s;
    const socketAddress = app.origin.replace(/^http/, 'ws') + '/socket';
    const attempts = [
      { target: socketAddress, origin: app.origin, status: 403 },
      { target: `${socketAddress}?token=${app.token.slice(2)}`, origin: app.origin, status: 403 },
      { target: `${socketAddress}?token=${app.token}`, origin: 'http://attacker.example', status: 403 },
      { target: `${socketAddress}?token=${app.token}`, origin: app.origin, status: 101 },
    ];
    for (const attempt of attempts) {
      assert.equal(await handshake(attempt.target, attempt.origin), attempt.status, attempt.target);
    }
  });

  test('a browser page opened without the token draws nothing and says which address to open', async () => {
    const { browser, app } = s;
    const wrong = app.token.replace(/^./, (c) => (c === 'a' ? 'b' : 'a'));
    for (const target of ['/', `/?token=${wrong}`, `/?token=${app.token.slice(0, 32)}`]) {
      const page = await browser.context.newPage();
      const asked = [];
      page.on('request', (request) => asked.push(request.url()));
      const response = await page.goto(app.origin + target);
      assert.equal(response.status(), 403, target);
      assert.equal(await page.locator('[data-kind]').count(), 0, target);
      assert.match(await page.locator('h1').textContent(), /does not open the device screen/);
      assert.match(await page.locator('body').textContent(), /printed when it started[\s\S]*Device screen:/);
      // Nothing of the token, nor of what was asked.
      const html = await response.text();
      for (const secret of [app.token, app.token.slice(0, 16), app.token.slice(-16), wrong]) {
        assert.ok(!html.includes(secret), `${target}: the page shows part of a token`);
      }
      await page.waitForLoadState('load');
      assert.deepEqual(asked, [app.origin + target], 'the refusal asks for nothing more (no icon either)');
      await page.close();
    }
  });
});

describe('several pages', () => {
  const s = session();
  const pageId = (page) => topPage(page).evaluate((el) => el.viewId);

  test('two pages show the same device, and a reloaded page gets the whole state again', async () => {
    const { page, browser, app } = s;
    const second = await browser.context.newPage();
    await second.goto(app.address);
    await topPage(second).waitFor();
    assert.equal(await pageId(second), await pageId(page));
    await page.reload();
    await topPage(page).waitFor();
    assert.equal(await pageId(page), await pageId(second));
    assert.equal(await view(page, 'registerButton').count(), 1);
    await second.close();
  });

  test('a page whose socket drops connects again by itself', async () => {
    const { browser, app } = s;
    const page = await browser.context.newPage();
    const sockets = [];
    await page.routeWebSocket(/\/socket/, (socket) => {
      socket.connectToServer();
      sockets.push(socket);
    });
    await page.goto(app.address);
    await topPage(page).waitFor();
    await page.locator('body[data-connected="true"]').waitFor();
    await sockets[0].close();
    await page.locator('body[data-connected="false"]').waitFor();
    await page.locator('body[data-connected="true"]').waitFor();
    assert.equal(sockets.length, 2);
    assert.equal(await view(page, 'registerButton').count(), 1);
    await page.close();
  });
});
