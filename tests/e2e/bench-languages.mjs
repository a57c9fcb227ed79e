// By hand: the memory of the application before and after a flood of language changes, from one
// page and from several at once, each change a click on the device screen's language buttons:
//   node tests/e2e/bench-languages.mjs [build-dir] [changes=2000] [pages=1,30]
// (default build/release). A change starts the application again in its language, so nothing of
// the screens before it may stay. Each count of pages runs twice: the changes as fast as they are
// clicked (most are merged into the start they come before), and each one waited for until the
// page that chose it shows its language (every change a start of its own). Before the flood each language is chosen once (fonts, counting
// rules and texts of every language are then loaded) and the application is back in English; the
// flood ends in English too. Printed per run: the application's heap in use (glibc's count, from its
// report on SIGUSR2 to HEAP_REPORT_FILE) and its resident memory, at the start and after the flood,
// with their ratio to the start, and the modal stack's depth after it.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/release');
const changes = Number(process.argv[3] || 2000);
const pageCounts = (process.argv[4] || '1,30').split(',').map(Number);
const { appReport, memory, openScreen, startApplication, startBrowser } = await import('./support.mjs');

const languages = ['de', 'fr', 'es', 'ar', 'en'];

const heapInUse = async (app) => (await appReport(app)).inUse;

// Chooses a language on `page` as a person does, with the device screen's button.
const choose = (page, language) =>
  page.evaluate((tag) => document.querySelector(`[data-language-choice="${tag}"]`).click(), language);

// Until every page shows the start screen alone in `language`, and a while after.
async function settled(pages, language) {
  for (const page of pages) {
    await page.waitForFunction(
      (tag) => document.documentElement.lang === tag && document.getElementById('device').dataset.depth === '0',
      language,
      { timeout: 120000 },
    );
  }
  await new Promise((done) => setTimeout(done, 1000));
}

async function measure(pageCount, waitEach) {
  const heapFile = join(mkdtempSync(join(tmpdir(), 'plant-bench-heap-')), 'heap.json');
  process.env.HEAP_REPORT_FILE = heapFile;
  const app = await startApplication({ locale: 'en_GB.UTF-8' });
  app.heapFile = heapFile;
  const browser = await startBrowser();
  try {
    const pages = [await openScreen(browser.context, app.address)];
    while (pages.length < pageCount) {
      const page = await browser.context.newPage();
      await page.goto(app.address);
      await page.locator('body[data-connected="true"]').waitFor();
      pages.push(page);
    }
    for (const language of languages) {
      await choose(pages[0], language);
      await settled(pages, language);
    }
    const start = { heap: await heapInUse(app), resident: memory(app.pid).rss };
    for (let i = 0; i < changes; ++i) {
      const page = pages[i % pages.length];
      const language = languages[i % languages.length];
      await choose(page, language);
      if (waitEach) await page.waitForFunction((tag) => document.documentElement.lang === tag, language);
    }
    const last = languages[(changes - 1) % languages.length];
    await settled(pages, last);
    const end = { heap: await heapInUse(app), resident: memory(app.pid).rss };
    const depth = await pages[0].evaluate(() => document.getElementById('device').dataset.depth);
    return { pageCount, waitEach, start, end, depth };
  } finally {
    await browser.close();
    await app.stop();
  }
}

const kib = (bytes) => `${Math.round(bytes / 1024)} KiB`;
console.log(`${changes} language changes, build ${process.env.E2E_BUILD_DIR}`);
for (const pageCount of pageCounts) {
  for (const waitEach of [false, true]) {
    const r = await measure(pageCount, waitEach);
    console.log(
      `from ${r.pageCount} page(s), ${r.waitEach ? 'each waited for' : 'as fast as clicked'}: heap in use ${kib(r.start.heap)} -> ${kib(r.end.heap)} ` +
        `(ratio ${(r.end.heap / r.start.heap).toFixed(3)}), resident ${r.start.resident} -> ${r.end.resident} KiB ` +
        `(ratio ${(r.end.resident / r.start.resident).toFixed(3)}), modal stack depth after: ${r.depth}`,
    );
  }
}
