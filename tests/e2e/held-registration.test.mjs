// Two quick taps on Register, the second reply slower, and a refusal that says why: the plant
// service is a scripted loopback server in this file, on the address the application's built-in
// base address points to (the stand-in cannot hold a reply or choose its words). Run under the
// browser tests' lock, like every test that takes that port.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { answerAlert, openScreen, startApplication, startBrowser, texts, view, waitForDepth } from './support.mjs';

const serviceUrl = new URL(texts.ServiceBaseAddress);
const statusKey = texts.SubmitReplyItemKeys[0];
const messageKey = texts.SubmitReplyItemKeys[1];

// Answers registrations in order from `script`: each entry is the reply's items and, when set,
// a promise the reply waits for.
function scriptedService() {
  const service = { script: [], received: [] };
  service.server = createServer(async (request, response) => {
    service.received.push(request.url);
    const next = service.script.shift() ?? { items: [{ [statusKey]: texts.AcceptedStatusValue }] };
    if (next.held) await next.held;
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(next.items));
  });
  return service;
}

// A promise and the function that settles it.
function hold() {
  let release;
  const held = new Promise((done) => (release = done));
  return { held, release };
}

const busyShown = (page) => view(page, 'busyIndicator').evaluate((node) => !node.hidden);

describe('registrations answered out of order', () => {
  const s = {};
  before(async () => {
    s.service = scriptedService();
    await new Promise((done, failed) => {
      s.service.server.once('error', failed);
      s.service.server.listen(Number(serviceUrl.port), serviceUrl.hostname, done);
    });
    s.app = await startApplication();
    s.browser = await startBrowser();
    s.page = await openScreen(s.browser.context, s.app.address);
    await view(s.page, 'registerButton').click();
    await waitForDepth(s.page, 1);
  });
  after(async () => {
    await s.browser?.close();
    await s.app?.stop();
    s.service?.server.closeAllConnections();
    await new Promise((done) => (s.service ? s.service.server.close(done) : done()));
  });

  test('two quick taps keep the indicator on and what was typed meanwhile', async () => {
    const { page, service } = s;
    const first = hold();
    const second = hold();
    service.script.push(
      { items: [{ [statusKey]: texts.AcceptedStatusValue }], held: first.held },
      { items: [{ [statusKey]: texts.AcceptedStatusValue }], held: second.held },
    );
    await view(page, 'keyEntry').fill('ROSE-1');
    await view(page, 'secondTextEntry').fill('Gloria');
    await view(page, 'choicePicker').selectOption({ label: 'Rosaceae' });
    await view(page, 'submitButton').click();
    await view(page, 'submitButton').click();
    // Both are out before the first is answered; the second is answered last.
    while (service.received.length < 2) await new Promise((done) => setTimeout(done, 20));
    first.release();

    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.SubmitAcceptedText });
    assert.equal(service.received.length, 2);
    assert.ok(await busyShown(page), 'the second registration is still out');
    await view(page, 'keyEntry').fill('IRIS-2');
    await view(page, 'secondTextEntry').fill('Blue flag');

    second.release();
    await answerAlert(page, { title: texts.SuccessTitleText, message: texts.SubmitAcceptedText });
    await page.waitForFunction(() => document.querySelector('[data-top] [data-name="busyIndicator"]')?.hidden);
    assert.equal(await view(page, 'keyEntry').inputValue(), 'IRIS-2', 'the next plant is not lost');
    assert.equal(await view(page, 'secondTextEntry').inputValue(), 'Blue flag');
  });

  test("a refusal shows the service's words after its own", async () => {
    const { page, service } = s;
    const words = 'IRIS-2 is registered already.';
    service.script.push({ items: [{ [statusKey]: 'already-registered', [messageKey]: words }] });
    await view(page, 'submitButton').click();
    // The service's words keep their own direction (between U+2068 and U+2069).
    await answerAlert(page, { title: texts.ProblemTitleText, message: `${texts.SubmitRejectedText} \u2068${words}\u2069` });
    assert.equal(await view(page, 'keyEntry').inputValue(), 'IRIS-2');
  });
});
