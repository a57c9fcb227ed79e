// Soak of the device screen, run by hand (not a test):
//   node bench/soak.mjs [build-dir] [navigations]      (default build/test and 2000)
// Drives the application in Chromium through `navigations` screens (the start screen's register
// button opens the register form, whose home button opens a new start screen) and reports the
// application's memory (resident set) per navigation, and the round trip of an empty message
// (ping, answered with pong) over the same socket before and after as the baseline. Each
// navigation presents a new screen on the modal stack, which is never dismissed by design, so
// memory grows with every one; the figure to watch is how much.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/test');
const navigations = Number(process.argv[3] || 2000);
const { openScreen, startApplication, startBrowser } = await import('../tests/e2e/support.mjs');

const pings = 200;
const warmUp = 20;

function residentKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]);
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p95: at(0.95) };
}

async function pingTimes(page) {
  return summary(
    await page.evaluate(async ({ pings, warmUp }) => {
      const times = [];
      for (let i = 0; i < pings + warmUp; ++i) {
        const took = await window.deviceScreen.ping();
        if (i >= warmUp) times.push(took);
      }
      return times;
    }, { pings, warmUp }),
  );
}

// Taps the button that opens the next screen `count` times; resolves with how many opened one.
function navigate(page, count) {
  return page.evaluate(async (count) => {
    let opened = 0;
    for (let i = 0; i < count; ++i) {
      const top = document.querySelector('[data-top]');
      const button =
        top.querySelector('[data-name="homeButton"]') || top.querySelector('[data-name="registerButton"]');
      button.click();
      await window.deviceScreen.handled(window.deviceScreen.lastSent);
      if (document.querySelector('[data-top]') !== top) ++opened;
    }
    return opened;
  }, count);
}

const app = await startApplication();
const browser = await startBrowser();
try {
  const page = await openScreen(browser.context, app.address);
  await navigate(page, warmUp);
  const pingBefore = await pingTimes(page);
  const memoryBefore = residentKiB(app.pid);
  const started = performance.now();
  const steps = [];
  let opened = 0;
  const step = Math.max(1, Math.floor(navigations / 4));
  for (let done = 0; done < navigations; ) {
    const count = Math.min(step, navigations - done);
    opened += await navigate(page, count);
    done += count;
    steps.push({ done, kib: residentKiB(app.pid) });
  }
  const seconds = (performance.now() - started) / 1000;
  const pingAfter = await pingTimes(page);
  const memoryAfter = residentKiB(app.pid);

  const ms = (value) => `${value.toFixed(2)} ms`;
  const perNavigation = ((memoryAfter - memoryBefore) * 1024) / navigations;
  console.log(`device screen soak: ${navigations} navigations (${opened} opened a new screen) in ${seconds.toFixed(1)} s`);
  console.log(`  resident memory: ${memoryBefore} KiB before, ${memoryAfter} KiB after`);
  for (const { done, kib } of steps) console.log(`    after ${String(done).padStart(5)}: ${kib} KiB`);
  console.log(`  memory per navigation: ${(perNavigation / 1024).toFixed(2)} KiB`);
  console.log(`  ping -> pong before: median ${ms(pingBefore.median)}, p95 ${ms(pingBefore.p95)}`);
  console.log(`  ping -> pong after:  median ${ms(pingAfter.median)}, p95 ${ms(pingAfter.p95)}`);
  console.log(`  ratio after / before: median ${(pingAfter.median / pingBefore.median).toFixed(2)}, ` +
              `p95 ${(pingAfter.p95 / pingBefore.p95).toFixed(2)}`);
} finally {
  await browser.close();
  await app.stop();
}
