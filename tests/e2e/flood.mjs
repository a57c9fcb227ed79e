// By hand: fresh page loads in Chromium while slow clients without the token flood the device
// screen, each reconnecting as soon as it is dropped. Prints how many loads failed and how long the
// flood's connections were held.
//
//   node tests/e2e/flood.mjs build/test [loads=50] [clients=200] [silent|partial]
//
// "partial" clients send the start of a request without the token and then nothing; "silent"
// ones send nothing at all.
import { fork } from 'node:child_process';
import net from 'node:net';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

if (process.argv[2] === '--flood') {
  // The flood, in a process of its own so that it does not slow the browser's driver.
  const [, , , port, clients, mode] = process.argv;
  let opened = 0;
  let longest = 0;
  const start = (n) => {
    const socket = net.connect(Number(port), '127.0.0.1');
    const since = Date.now();
    socket.on('connect', () => {
      opened += 1;
      if (mode === 'partial') socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUser-Ag`);
    });
    socket.on('data', () => {});
    socket.on('error', () => {});
    socket.on('close', () => {
      longest = Math.max(longest, Date.now() - since);
      setImmediate(() => start(n));
    });
  };
  for (let n = 0; n < Number(clients); n += 1) start(n);
  const began = Date.now();
  process.on('message', () => {
    process.send({ perSecond: Math.round(opened / ((Date.now() - began) / 1000)), longest });
    process.exit(0);
  });
} else {
  process.env.E2E_BUILD_DIR = resolve(process.argv[2] || 'build/test');
  const loads = Number(process.argv[3] || 50);
  const clients = Number(process.argv[4] || 200);
  const mode = process.argv[5] || 'partial';
  const { startApplication, chromiumPath, chromiumArgs } = await import('./support.mjs');
  const { chromium } = await import('playwright-core');

  const app = await startApplication();
  const port = new URL(app.address).port;
  const flood = fork(fileURLToPath(import.meta.url), ['--flood', port, String(clients), mode]);
  await new Promise((done) => setTimeout(done, 1000));
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
  const failures = [];
  for (let n = 0; n < loads; n += 1) {
    // A new context each time: its connections are all new.
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const failed = [];
    page.on('requestfailed', (request) => failed.push(`${new URL(request.url()).pathname} ${request.failure()?.errorText}`));
    page.on('websocket', (socket) => socket.on('socketerror', (error) => failed.push(`socket ${error}`)));
    try {
      await page.goto(app.address, { timeout: 10000 });
      await page.locator('[data-top][data-kind="page"]').waitFor({ timeout: 10000 });
      await page.locator('body[data-connected="true"]').waitFor({ timeout: 10000 });
      if (errors.length) throw new Error(errors.join('; '));
    } catch (error) {
      const drawn = await page.locator('[data-top][data-kind="page"]').count();
      failures.push(`${error.message.split('\n')[0]} (drawn: ${drawn}; failed: ${failed.join(', ') || 'none'})`);
    }
    await context.close();
  }
  const figures = await new Promise((done) => {
    flood.once('message', done);
    flood.send('done');
  });
  await browser.close();
  await app.stop();
  console.log(`${failures.length} of ${loads} page loads failed under ${clients} ${mode} clients`);
  console.log(`flood: ${figures.perSecond} connections a second, the longest held ${figures.longest} ms`);
  for (const failure of failures) console.log(`  ${failure}`);
  process.exit(0);
}
