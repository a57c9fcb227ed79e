// Refreshes the pictures of the start screen at iPhone size: in the light and in the dark
// appearance, in German, and in Arabic (right to left) in the dark; and of a plant's screen
// filling a phone-sized window (390 x 844). Run by hand:
//   node tests/e2e/screenshot.mjs [build-dir]
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/test');
const { openScreen, startApplication, startBrowser, waitForDepth } = await import('./support.mjs');
const docs = (name) => fileURLToPath(new URL(`../../docs/${name}`, import.meta.url));
const pictures = [
  { locale: 'C.UTF-8', colorScheme: 'light', path: docs('start-screen.png') },
  { locale: 'C.UTF-8', colorScheme: 'dark', path: docs('start-screen-dark.png') },
  { locale: 'de_DE.UTF-8', colorScheme: 'light', path: docs('start-screen-de.png') },
  { locale: 'ar_EG.UTF-8', colorScheme: 'dark', path: docs('start-screen-ar-dark.png') },
];

for (const { locale, colorScheme, path } of pictures) {
  // The device's language is the application's locale, so each language is its own start.
  const app = await startApplication({ locale });
  const browser = await startBrowser({ width: 700, height: 1000 });
  try {
    const page = browser.context.pages()[0] || (await browser.context.newPage());
    // The status bar's clock shows the time the platform's own pictures show.
    await page.clock.setFixedTime(new Date(2026, 0, 6, 9, 41));
    await page.emulateMedia({ colorScheme });
    await openScreen(browser.context, app.address);
    await page.evaluate(() => document.fonts.ready);
    const box = await page.locator('#device').boundingBox();
    const margin = 24;
    await page.screenshot({
      path,
      clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin },
    });
    console.log(`wrote ${path}`);
  } finally {
    await browser.close();
    await app.stop();
  }
}

// A plant's screen on a window the size of a phone: the application fills it, without the frame.
{
  const app = await startApplication({ plants: 3 });
  const browser = await startBrowser({ width: 390, height: 844 });
  try {
    const page = await openScreen(browser.context, app.address);
    await page.locator('[data-top] [data-name="registerButton"]').click();
    await waitForDepth(page, 1);
    await page.locator('[data-top] .row[data-index="1"]').click();
    await waitForDepth(page, 2);
    await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))));
    await page.evaluate(() => document.fonts.ready);
    const path = docs('phone-window.png');
    await page.screenshot({ path });
    console.log(`wrote ${path}`);
  } finally {
    await browser.close();
    await app.stop();
  }
}
