// Round trip of a tap on the device screen, run by hand:
//   node tests/e2e/bench.mjs [build-dir]      (default build/test; a Release build measures best)
// Measures, in the page, from a tap on a button to the page having drawn the application's answer
// (the state that follows the tap applied to the page, and the next frame painted after it), over
// 200 taps; and as the baseline the round trip of an empty message (ping, answered with pong) over
// the same socket.
import { resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/test');
const { openScreen, startApplication, startBrowser } = await import('./support.mjs');

const rounds = 200;
const warmUp = 20;

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p95: at(0.95) };
}

const app = await startApplication();
const browser = await startBrowser();
try {
  const page = await openScreen(browser.context, app.address);

  const pings = await page.evaluate(async ({ rounds, warmUp }) => {
    const times = [];
    for (let i = 0; i < rounds + warmUp; ++i) {
      const took = await window.deviceScreen.ping();
      if (i >= warmUp) times.push(took);
    }
    return times;
  }, { rounds, warmUp });

  // Each tap opens a new screen: the start screen's register button opens the submit form, whose
  // home button opens a new start screen. Without those screens the tap's answer is the
  // acknowledgement of a tap that changed nothing.
  const taps = await page.evaluate(async ({ rounds, warmUp }) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
    const times = [];
    const drawn = [];
    let newPages = 0;
    for (let i = 0; i < rounds + warmUp; ++i) {
      const top = document.querySelector('[data-top]');
      const button =
        top.querySelector('[data-name="homeButton"]') || top.querySelector('[data-name="registerButton"]');
      const started = performance.now();
      button.click();
      await window.deviceScreen.handled(window.deviceScreen.lastSent);
      const applied = performance.now() - started;
      await frame();
      const took = performance.now() - started;
      if (i >= warmUp) {
        times.push(took);
        drawn.push(applied);
        if (document.querySelector('[data-top]') !== top) ++newPages;
      }
    }
    return { times, drawn, newPages };
  }, { rounds, warmUp });

  const ping = summary(pings);
  const tap = summary(taps.times);
  const dom = summary(taps.drawn);
  const ms = (value) => `${value.toFixed(2)} ms`;
  console.log(`device screen round trips over ${rounds} each (after ${warmUp} warm-up rounds)`);
  console.log(`  baseline ping -> pong:        median ${ms(ping.median)}, p95 ${ms(ping.p95)}`);
  console.log(`  tap -> answer in the page:    median ${ms(dom.median)}, p95 ${ms(dom.p95)}`);
  console.log(`  tap -> next frame painted:    median ${ms(tap.median)}, p95 ${ms(tap.p95)}` +
              ` (${taps.newPages} of ${rounds} taps opened a new screen)`);
  console.log(`  ratio tap (in the page) / ping: median ${(dom.median / ping.median).toFixed(2)}, ` +
              `p95 ${(dom.p95 / ping.p95).toFixed(2)}`);
} finally {
  await browser.close();
  await app.stop();
}
