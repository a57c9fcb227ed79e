// Refreshes docs/start-screen.png and docs/start-screen-dark.png, the start screen at iPhone size
// in the light and in the dark appearance, run by hand:
//   node tests/e2e/screenshot.mjs [build-dir]
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/test');
const { openScreen, startApplication, startBrowser } = await import('./support.mjs');
const outputs = {
  light: fileURLToPath(new URL('../../docs/start-screen.png', import.meta.url)),
  dark: fileURLToPath(new URL('../../docs/start-screen-dark.png', import.meta.url)),
};

const app = await startApplication();
const browser = await startBrowser({ width: 700, height: 1000 });
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  // The status bar's clock shows the time the platform's own pictures show.
  await page.clock.setFixedTime(new Date(2026, 0, 6, 9, 41));
  await openScreen(browser.context, app.address);
  await page.evaluate(() => document.fonts.ready);
  const box = await page.locator('#device').boundingBox();
  const margin = 24;
  for (const [colorScheme, path] of Object.entries(outputs)) {
    await page.emulateMedia({ colorScheme });
    await page.screenshot({
      path,
      clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin },
    });
    console.log(`wrote ${path}`);
  }
} finally {
  await browser.close();
  await app.stop();
}
