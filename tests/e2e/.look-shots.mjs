process.env.E2E_BUILD_DIR = '/work/wt/look/build/test';
const { openScreen, startApplication, startBrowser, startService, registerFromStart, view, waitForDepth } = await import('./support.mjs');
const service = await startService();
const app = await startApplication();
const browser = await startBrowser({ width: 480, height: 960 });
try {
  const page = await openScreen(browser.context, app.address);
  const shot = async (name) => {
    await page.waitForTimeout(500);
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.locator('#device').screenshot({ path: `/tmp/look/${name}-${scheme}.png` });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  };
  await shot('start');
  await registerFromStart(page, { tag: 'ROSE-07', nickname: 'Climbing rose by the gate', family: 'Rosaceae' });
  await view(page, 'registerButton').click();
  await waitForDepth(page, 3);
  await page.locator('[data-top] .row').first().waitFor();
  await shot('register');
  await page.locator('[data-top] .row').first().click();
  await waitForDepth(page, 4);
  await shot('detail');
  await view(page, 'deleteButton').click();
  await page.getByRole('alertdialog').waitFor();
  await shot('alert');
  await page.getByRole('alertdialog').getByRole('button', { name: 'Keep' }).click();
  await view(page, 'openButton').click();
  await waitForDepth(page, 5);
  await view(page, 'homeButton').click();
  await waitForDepth(page, 6);
  await view(page, 'actionButton').click();
  await waitForDepth(page, 7);
  await shot('advice');
  await page.setViewportSize({ width: 340, height: 800 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: '/tmp/look/narrow.png' });
  await app.stop();
  await page.waitForTimeout(1500);
  await page.setViewportSize({ width: 480, height: 960 });
  await page.locator('#device').screenshot({ path: '/tmp/look/stopped.png' });
} finally {
  await browser.close();
  await app.stop();
  await service.stop();
}
