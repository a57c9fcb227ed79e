// Starts the built application with its device screen and a browser that looks at it: Chromium,
// or Firefox with E2E_BROWSER=firefox.
import { execFileSync, spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { launchFirefox } from './firefox.mjs';

export const buildDir = resolve(process.env.E2E_BUILD_DIR || 'build/test');
export const executable = join(buildDir, 'app', 'plant-register');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];
export const phone = { width: 480, height: 960 };
export const browserName = process.env.E2E_BROWSER || 'chromium';
// The device's locale for a whole run (E2E_LOCALE=ar_EG.UTF-8 runs the tests in Arabic); the
// tests compare the texts of its language.
export const runLocale = process.env.E2E_LOCALE || 'C.UTF-8';
const runLanguage = /^(de|fr|es|ar)_/.exec(runLocale)?.[1] ?? 'en';

// Writes `count` plants straight into the database file of the application whose data folder is
// `dataHome`, before it starts (tags PLANT-000001 on, nicknames "Plant n").
export function fillStore(dataHome, count) {
  execFileSync(join(buildDir, 'tests', 'store_fill', 'plant-store-fill'), [dataHome, String(count)], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
}

// The tag of the n-th plant fillStore wrote.
export const fillTag = (n) => `PLANT-${String(n).padStart(6, '0')}`;

// Runs the application on a free port with a fresh data folder (or `dataHome`, which is removed
// when it stops), holding `plants` plants when asked; resolves once it printed the device screen's
// address. It speaks the language of `locale` (the run's, English whatever the machine's locale
// when none).
export async function startApplication({
  plants = 0,
  dataHome = mkdtempSync(join(tmpdir(), 'plant-e2e-data-')),
  locale = runLocale,
} = {}) {
  if (plants > 0) fillStore(dataHome, plants);
  const child = spawn(executable, [], {
    env: { ...process.env, DEVICE_SCREEN_PORT: '0', XDG_DATA_HOME: dataHome, LC_ALL: '', LC_MESSAGES: '', LANG: locale },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  const address = await new Promise((found, failed) => {
    const timer = setTimeout(() => failed(new Error(`no address printed; stderr: ${errors}`)), 15000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /^Device screen: (\S+)$/m.exec(output);
      if (match) {
        clearTimeout(timer);
        found(match[1]);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      failed(new Error(`the application ended (${code}) before printing its address: ${errors}`));
    });
  });
  const url = new URL(address);
  return {
    address,
    pid: child.pid,
    origin: url.origin,
    token: url.searchParams.get('token'),
    pid: child.pid,
    dataHome,
    exited,
    // Ends the application as the system would and resolves with how it ended.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await exited;
      rmSync(dataHome, { recursive: true, force: true });
      return result;
    },
  };
}

// The browser of E2E_BROWSER with a new, empty profile folder each time.
// Under the test runner, one Chromium serves every session of a test file, each in a fresh
// context of its own (no cookies, storage or cache of another): starting the browser costs
// seconds on a small machine, a context a fraction of one. It ends after the file's last test.
const sharesChromium = browserName === 'chromium' && process.env.NODE_TEST_CONTEXT !== undefined;
let sharedChromium = null;
if (sharesChromium) {
  after(async () => {
    const browser = await sharedChromium;
    sharedChromium = null;
    await browser?.close();
  });
}

// `own`: a browser of its own even under the test runner, for a test that wants one.
export async function startBrowser(viewport = phone, { own = false } = {}) {
  if (sharesChromium && !own) {
    sharedChromium ??= chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
    const context = await (await sharedChromium).newContext({ viewport });
    return { context, close: () => context.close() };
  }
  const profile = mkdtempSync(join(tmpdir(), 'plant-e2e-profile-'));
  const context =
    browserName === 'firefox'
      ? await launchFirefox(profile, viewport)
      : await chromium.launchPersistentContext(profile, {
          executablePath: chromiumPath,
          headless: true,
          args: chromiumArgs,
          viewport,
        });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A view of the page on top, by element name.
export function view(page, name) {
  return page.locator(`[data-top] [data-name="${name}"]`);
}

// Waits until the page drew the application's window.
export async function openScreen(context, address) {
  const page = context.pages()[0] || (await context.newPage());
  await page.goto(address);
  await page.locator('[data-top][data-kind="page"]').waitFor();
  await page.locator('body[data-connected="true"]').waitFor();
  return page;
}

// One application (holding `plants` plants) and one browser for the tests of a describe block;
// both are ended whatever the outcome, and SIGTERM must end the application cleanly.
export function appSession({ plants = 0 } = {}) {
  const s = {};
  before(async () => {
    s.app = await startApplication({ plants });
    s.browser = await startBrowser();
    s.page = await openScreen(s.browser.context, s.app.address);
  });
  after(async () => {
    await s.browser?.close();
    if (s.app) {
      const ended = await s.app.stop();
      assert.deepEqual(ended, { code: 0, signal: null }, 'SIGTERM ends the application cleanly');
    }
  });
  return s;
}

// Starts the stand-in service without options, so that it listens where the application's
// built-in base address points. While that port is still taken (another run ending) it tries
// again for a while rather than failing at once.
export async function startService() {
  const serviceExecutable = join(buildDir, 'service', 'plant-service');
  const deadline = Date.now() + 30000;
  for (;;) {
    const child = spawn(serviceExecutable, [], { stdio: ['ignore', 'pipe', 'pipe'] });
    const exited = new Promise((done) => child.once('exit', () => done()));
    const outcome = await new Promise((done) => {
      let output = '';
      let errors = '';
      const timer = setTimeout(() => done({ problem: `no start-up line; stderr: ${errors}` }), 15000);
      child.stdout.on('data', (chunk) => {
        output += chunk;
        if (/listening on \S+/.test(output)) {
          clearTimeout(timer);
          done({ started: true });
        }
      });
      child.stderr.on('data', (chunk) => (errors += chunk));
      child.once('exit', (code) => {
        clearTimeout(timer);
        done({ problem: `ended with ${code}: ${errors.trim()}`, busy: /in use/i.test(errors) });
      });
    });
    if (outcome.started) {
      return {
        async stop() {
          if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
          await exited;
        },
      };
    }
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    if (!outcome.busy || Date.now() > deadline) {
      throw new Error(`the stand-in service did not start: ${outcome.problem}`);
    }
    await new Promise((done) => setTimeout(done, 500));
  }
}

// The application's named texts, as the tests compare them.
export const resource = (file) => JSON.parse(readFileSync(fileURLToPath(new URL(`../../resources/${file}`, import.meta.url)), 'utf8'));
const english = resource('resources.json');
// The same in another language ("de", "ar"): its own texts over the settings.
export const textsIn = (language) => (language === 'en' ? english : { ...english, ...resource(`${language}.json`) });
// In the run's language.
export const texts = textsIn(runLanguage);

// The screenshot file named by an environment variable, or null. The pictures are Chromium's, in
// English.
export function screenshotPath(variable) {
  return process.env[variable] && browserName === 'chromium' && runLanguage === 'en' ? resolve(process.env[variable]) : null;
}

// One stand-in service, application and browser for the tests of a describe block; all are ended
// whatever the outcome. With a screenshot path the window is larger and the clock fixed.
export function serviceSession(screenshot = null, { locale } = {}) {
  const s = {};
  before(async () => {
    s.service = await startService();
    s.app = await startApplication({ locale });
    s.browser = await startBrowser(screenshot ? { width: 700, height: 1000 } : undefined);
    if (screenshot) {
      const page = s.browser.context.pages()[0] || (await s.browser.context.newPage());
      // The status bar's clock shows the time the platform's own pictures show.
      await page.clock.setFixedTime(new Date(2026, 0, 6, 9, 41));
    }
    s.page = await openScreen(s.browser.context, s.app.address);
  });
  after(async () => {
    await s.browser?.close();
    await s.app?.stop();
    await s.service?.stop();
  });
  return s;
}

// Waits until the modal stack holds `wanted` pages over the start screen.
export async function waitForDepth(page, wanted) {
  await page.waitForFunction(
    (d) => document.querySelector('#device')?.dataset.depth === String(d),
    wanted,
  );
}

// Waits for the alert, checks its title and message, answers it with `button`.
export async function answerAlert(page, { title, message, button = texts.DismissText }) {
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.alert-title').textContent(), title);
  assert.equal(await dialog.locator('.alert-message').textContent(), message);
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

// The item texts of a picker, without the title shown while nothing is chosen. A picker drawn as
// a list (the plants of the register) holds only the items it shows: it is opened to show them
// (a few: the tests' registers are small) and closed again.
export async function pickerItems(page, name) {
  const picker = view(page, name);
  const role = await picker.getAttribute('role');
  if (role === 'listbox') return picker.locator('[role="option"]').allTextContents();
  if (role !== 'combobox') {
    return picker.locator('option:not([value="-1"])').allTextContents();
  }
  const count = Number(await picker.getAttribute('data-count'));
  if (count === 0) return [];
  await picker.click();
  const options = page.locator(`#${await picker.getAttribute('aria-controls')} [role="option"]`);
  await page.waitForFunction(
    ([list, wanted]) => [...document.querySelectorAll(`#${list} [role="option"]`)].filter((o) => o.textContent).length === wanted,
    [await picker.getAttribute('aria-controls'), count],
  );
  const texts = await options.allTextContents();
  await page.keyboard.press('Escape');
  return texts;
}

// The selector of a picker's items, once at least one is there: a picker drawn inline shows
// them as options, another holds them as the options of its select.
export async function pickerItemsLoaded(page, name) {
  await view(page, name).locator('[role="option"], option:not([value="-1"])').first().waitFor({ state: 'attached' });
}

// Chooses item `index` of a picker drawn inline, as a person taps its row, and waits until it is
// checked.
export async function chooseInline(page, name, index) {
  const option = view(page, name).locator('[role="option"]').nth(index);
  await option.click();
  await page.waitForFunction(
    ([n, i]) => document.querySelectorAll(`[data-top] [data-name="${n}"] [role="option"]`)[i]?.getAttribute('aria-selected') === 'true',
    [name, index],
  );
}

// Chooses a plant in a picker of the register's plants, as a person does: opened, the tag typed
// (the picker goes to the first plant that starts with it) and Enter.
export async function choosePlant(page, name, tag) {
  await view(page, name).click();
  await page.keyboard.type(tag);
  await page.waitForFunction(
    ([n, t]) => {
      const picker = document.querySelector(`[data-top] [data-name="${n}"]`);
      const active = picker && document.getElementById(picker.getAttribute('aria-activedescendant'));
      return active?.textContent === t;
    },
    [name, tag],
  );
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    ([n, t]) => document.querySelector(`[data-top] [data-name="${n}"]`)?.textContent === t,
    [name, tag],
  );
}

// Fills the register form on top and sends it.
export async function register(page, { tag, nickname, family }) {
  await view(page, 'keyEntry').fill(tag);
  await view(page, 'secondTextEntry').fill(nickname);
  await view(page, 'choicePicker').selectOption({ label: family });
  await view(page, 'submitButton').click();
}

// From the start screen: registers a plant through the form, then goes back to a new start screen.
// The modal stack is two pages deeper afterwards.
export async function registerFromStart(page, plant) {
  const depth = Number(await page.locator('#device').getAttribute('data-depth'));
  await view(page, 'registerButton').click();
  await waitForDepth(page, depth + 1);
  await register(page, plant);
  await answerAlert(page, { title: texts.SuccessTitleText, message: texts.SubmitAcceptedText });
  await view(page, 'homeButton').click();
  await waitForDepth(page, depth + 2);
}

// What the application says its picture of a plant shows.
export const pictureOf = (tag) => texts.PictureDescriptionFormat.replace('{0}', tag);

// Waits until the picture on top has loaded.
export async function pictureLoaded(page) {
  await page.waitForFunction(() => {
    const img = document.querySelector('[data-top] [data-name="recordImage"]');
    return img && img.complete && img.naturalWidth > 0;
  });
}

// On the screen that the start screen's `button` opens: the picture of the plant chosen in
// `picker` is named after it; with the service ended, choosing another plant fails (`alerts`
// problem alerts), and the picture on screen is still the first plant's, under its name.
export async function checkPictureKeepsItsName(s, { button, picker, alerts }) {
  const { page } = s;
  const first = { tag: 'IRIS-01', nickname: 'By the pond', family: 'Iridaceae' };
  const second = { tag: 'MINT-02', nickname: 'In the pot', family: 'Lamiaceae' };
  await registerFromStart(page, first);
  await registerFromStart(page, second);
  await view(page, button).click();
  await waitForDepth(page, 5);
  const image = view(page, 'recordImage');
  await choosePlant(page, picker, first.tag);
  await pictureLoaded(page);
  assert.equal(await image.getAttribute('alt'), pictureOf(first.tag));
  await page.getByRole('img', { name: pictureOf(first.tag), exact: true }).waitFor();
  const source = await image.getAttribute('src');

  await s.service.stop();
  await choosePlant(page, picker, second.tag);
  const dialog = page.getByRole('alertdialog');
  for (let i = 0; i < alerts; i++) {
    await dialog.waitFor();
    assert.equal(await dialog.locator('.alert-title').textContent(), texts.ProblemTitleText);
    await dialog.getByRole('button', { name: texts.DismissText, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  assert.equal(await image.getAttribute('src'), source);
  assert.equal(await image.getAttribute('alt'), pictureOf(first.tag));
  assert.equal(await page.getByRole('img', { name: pictureOf(second.tag) }).count(), 0);
}

// Saves the phone frame with a margin around it, once its fonts are loaded.
export async function saveDeviceScreenshot(page, path) {
  await page.evaluate(() => document.fonts.ready);
  // No focus ring in the picture.
  await page.evaluate(() => document.activeElement?.blur());
  // A page still sliding in would show the one under it too.
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
  const box = await page.locator('#device').boundingBox();
  const margin = 24;
  await page.screenshot({
    path,
    clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin },
  });
}

// ---- accessibility audit (axe-core) ----

// Evaluated through the browser's debugging connection: the page's content security policy allows
// no script but its own, so a script tag would be refused.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

// Runs the audit on the page as it is and fails with each violation and where it was found.
export async function audit(page, where) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  // Animations (a page sliding in) end first, so that colours are read as they settle.
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
  const violations = await page.evaluate(
    async (runOnly) => (await window.axe.run(document, { runOnly: { type: 'tag', values: runOnly } })).violations,
    tags,
  );
  const described = violations.map(
    (v) =>
      `${v.id} (${v.impact}): ${v.help}\n` +
      v.nodes.map((n) => `    ${n.target.join(' ')}: ${n.failureSummary.replace(/\s+/g, ' ')}`).join('\n'),
  );
  assert.equal(violations.length, 0, `${where}: ${violations.length} violations\n  ${described.join('\n  ')}`);
}

// ---- the application's own figures, for the by-hand benchmarks ----

// Its resident memory and peak, in KiB.
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] || 0);
  return { rss: kib('VmRSS'), peak: kib('VmHWM') };
}

// Its report: its heap in use (glibc's count: small blocks and mapped ones, in bytes) and the
// longest busy stretch of its UI loop since the report before (in µs: the CPU time its thread
// used from one moment with no task ready to the next, which the loop keeps from its thread's CPU
// clock read around each task once HEAP_REPORT_FILE is set; nothing beats on the loop). SIGUSR2
// asks it to write the report to `app.heapFile`, its HEAP_REPORT_FILE, from its UI loop.
export async function appReport(app) {
  const read = () => {
    try {
      return JSON.parse(readFileSync(app.heapFile, 'utf8'));
    } catch {
      return { report: 0 };
    }
  };
  const before = read().report;
  process.kill(app.pid, 'SIGUSR2');
  const deadline = Date.now() + 10000;
  for (;;) {
    const now = read();
    if (now.report > before) return now;
    if (Date.now() > deadline) throw new Error('no heap report came');
    await new Promise((done) => setTimeout(done, 20));
  }
}
