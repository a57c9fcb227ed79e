// The device screen at scale, run by hand on a Release build:
//   node tests/e2e/bench-scale.mjs [build-dir] [sizes]   (default build/release, sizes 0,1000,100000)
// For each size the store is filled straight into the application's database file before it
// starts (plant-store-fill), then Chromium measures in the page:
//   - a keystroke in the register form until its effect is drawn (the change applied and the next
//     frame painted), and the bytes the application sent the page for it;
//   - opening the register screen until its first rows are drawn, beside the store's own
//     listRecords for the same rows (bench_list_records, the baseline);
//   - one scroll step of the list (one row) to the next frame, and until the rows it asked for are
//     drawn;
//   - choosing a task on care advice (its plant picker filled with every plant) until drawn;
//   - the application's VmRSS on the register screen.
// A time is the work done until the effect is on screen: the round trip, the page applying the
// change, and the main thread's work on the frame that draws it (from that frame's start to the end
// of its painting), without the wait for the display's next frame (16.7 ms apart in headless
// Chromium, whatever its flags). The times with that wait are printed after the table. A ping over
// the same socket is the floor.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/release');
const sizes = (process.argv[3] || '0,1000,100000').split(',').map(Number);
const { buildDir, openScreen, startApplication, startBrowser, waitForDepth } = await import('./support.mjs');

const rounds = { keystrokes: 100, scrolls: 100, choices: 50, openings: 3, pings: 100 };
const warmUp = 10;

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), count: sorted.length };
}

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] || 0);
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 };
}

// In the page: helpers every measurement uses, installed once.
async function installHelpers(page) {
  await page.evaluate(() => {
    // The next frame: when it started, and when its painting ended (a task after it).
    const frame = () =>
      new Promise((done) =>
        requestAnimationFrame((start) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done({ start, end: performance.now() });
          channel.port2.postMessage(0);
        }),
      );
    // The work from `started` until the frame after `ready` ended, without waiting for the frame.
    const work = (started, ready, drawn) => ready - started + (drawn.end - Math.max(drawn.start, ready));
    const top = () => document.querySelector('[data-top]');
    const named = (name) => top()?.querySelector(`[data-name="${name}"]`);
    // Waits until `ready()` holds, checked on every change of the window.
    const until = (ready) =>
      new Promise((done) => {
        if (ready()) return done();
        const observer = new MutationObserver(() => {
          if (ready()) {
            observer.disconnect();
            done();
          }
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      });
    const handled = () => window.deviceScreen.handled(window.deviceScreen.lastSent);
    // Times `act(i)` (a person's touch) until its effect is drawn, `count` times after `warmUp`.
    const timed = async (count, warmUp, act) => {
      const times = [];
      for (let i = 0; i < count + warmUp; ++i) {
        await frame();
        const started = performance.now();
        act(i);
        await handled();
        const ready = performance.now();
        const drawn = await frame();
        times.push({ work: work(started, ready, drawn), waited: drawn.end - started });
      }
      return times.slice(warmUp);
    };
    window.bench = { frame, work, top, named, until, handled, timed };
  });
}

async function opening(page, depth, wantRows) {
  return page.evaluate(
    async ({ depth, wantRows }) => {
      const { frame, work, named, until } = window.bench;
      const started = performance.now();
      named('registerButton').click();
      await until(() => {
        if (document.querySelector('#device').dataset.depth !== String(depth)) return false;
        const list = named('recordList');
        return list && (!wantRows || list.querySelector('[data-kind="row"]'));
      });
      const ready = performance.now();
      const drawn = await frame();
      return { work: work(started, ready, drawn), waited: drawn.end - started };
    },
    { depth, wantRows },
  );
}

async function measure(size) {
  const app = await startApplication({ plants: size });
  const browser = await startBrowser();
  let received = 0;
  try {
    const first = browser.context.pages()[0] || (await browser.context.newPage());
    first.on('websocket', (socket) => {
      socket.on('framereceived', ({ payload }) => {
        received += typeof payload === 'string' ? Buffer.byteLength(payload) : payload.length;
      });
    });
    const page = await openScreen(browser.context, app.address);
    await installHelpers(page);
    const result = { size };

    const pings = await page.evaluate(async (count) => {
      const times = [];
      for (let i = 0; i < count; ++i) times.push(await window.deviceScreen.ping());
      return times;
    }, rounds.pings + warmUp);
    result.ping = summary(pings.slice(warmUp));
    result.startRss = memory(app.pid).rss;

    // Opening the register screen: the first time, its memory; then again from a new start screen.
    const openings = [];
    let depth = 0;
    for (let i = 0; i < rounds.openings; ++i) {
      openings.push(await opening(page, ++depth, size > 0));
      if (i === 0) {
        await page.waitForTimeout(500);
        result.memory = memory(app.pid);
      }
      if (i + 1 < rounds.openings) {
        await page.locator('[data-top] [data-name="homeButton"]').click();
        await waitForDepth(page, ++depth);
      }
    }
    result.open = summary(openings.map((o) => o.work));
    result.openWaited = summary(openings.map((o) => o.waited));

    // Keystrokes in the tag field: letters, and now and then the field emptied.
    const before = received;
    const keys = await page.evaluate(
      async ({ count, warmUp }) => {
        const { named, handled, timed } = window.bench;
        const input = named('keyEntry');
        input.focus();
        await handled();
        return timed(count, warmUp, (i) => {
          input.value = i % 20 === 19 ? '' : input.value + String.fromCharCode(97 + (i % 26));
          input.dispatchEvent(new Event('input', { bubbles: true }));
        });
      },
      { count: rounds.keystrokes, warmUp },
    );
    result.keystroke = summary(keys.map((k) => k.work));
    result.keystrokeWaited = summary(keys.map((k) => k.waited));
    result.bytesPerKeystroke = (received - before) / (rounds.keystrokes + warmUp);

    // One row at a time down the list: the next frame, and the rows asked for drawn.
    if (size > 0) {
      const steps = await page.evaluate(
        async ({ count, warmUp }) => {
          const { frame, work, named, handled } = window.bench;
          const list = named('recordList');
          const height = list.querySelector('[data-kind="row"]').offsetHeight;
          const painted = [];
          const rows = [];
          for (let i = 0; i < count + warmUp; ++i) {
            await frame();
            const started = performance.now();
            list.scrollTop += height;
            // The frame that scrolls: its scroll event (which asks for rows), layout and painting.
            const drawn = await frame();
            const shown = work(started, started, drawn);
            await handled();
            const ready = performance.now();
            const rowsDrawn = await frame();
            if (i >= warmUp) {
              painted.push(shown);
              rows.push(work(started, ready, rowsDrawn));
            }
          }
          return { painted, rows };
        },
        { count: Math.min(rounds.scrolls, size - 1), warmUp: Math.min(warmUp, Math.max(0, size - 1 - rounds.scrolls)) },
      );
      result.scroll = summary(steps.painted);
      result.scrollRows = summary(steps.rows);
    }

    // Care advice: a new start screen, then the care advice screen with every plant in its picker.
    await page.locator('[data-top] [data-name="homeButton"]').click();
    await waitForDepth(page, ++depth);
    await page.locator('[data-top] [data-name="actionButton"]').click();
    await waitForDepth(page, ++depth);
    const choices = await page.evaluate(
      async ({ count, warmUp }) => {
        const { named, timed } = window.bench;
        const picker = named('taskPicker');
        return timed(count, warmUp, (i) => {
          picker.selectedIndex = 1 + (i % (picker.options.length - 1));
          picker.dispatchEvent(new Event('change', { bubbles: true }));
        });
      },
      { count: rounds.choices, warmUp },
    );
    result.choice = summary(choices.map((c) => c.work));
    result.choiceWaited = summary(choices.map((c) => c.waited));
    result.pickerItems = await page.locator('[data-top] [data-name="recordPicker"] option').count() - 1;

    const listed = JSON.parse(
      execFileSync(join(buildDir, 'bench', 'bench_list_records'), [app.dataHome, '5'], { encoding: 'utf8' }),
    );
    result.listRecords = listed.median;
    return result;
  } finally {
    await browser.close();
    await app.stop();
  }
}

const results = [];
for (const size of sizes) {
  process.stderr.write(`measuring with ${size} plants...\n`);
  results.push(await measure(size));
}

const ms = (value) => (value === undefined ? 'n/a' : `${value.toFixed(2)} ms`);
const both = (s) => (s ? `${ms(s.median)} / ${ms(s.p95)}` : 'n/a');
const row = (title, cell) => `| ${title} | ${results.map(cell).join(' | ')} |`;
console.log(`| work (median / p95) | ${results.map((r) => `${r.size.toLocaleString('en')} plants`).join(' | ')} |`);
console.log(`|---|${results.map(() => '---').join('|')}|`);
console.log(row('ping over the same socket (floor)', (r) => both(r.ping)));
console.log(row('keystroke in the register form to its effect drawn', (r) => both(r.keystroke)));
console.log(row('bytes sent to the page per keystroke', (r) => `${r.bytesPerKeystroke.toFixed(0)} B`));
console.log(row('opening the register screen, first rows drawn (median)', (r) => ms(r.open.median)));
console.log(row('listRecords alone, same rows (median)', (r) => ms(r.listRecords)));
console.log(row('ratio opening / listRecords', (r) => (r.listRecords > 0 ? (r.open.median / r.listRecords).toFixed(2) : 'n/a')));
console.log(row('one scroll step (one row) to the next frame', (r) => both(r.scroll)));
console.log(row('one scroll step until its new rows are drawn', (r) => both(r.scrollRows)));
console.log(row(`choosing a task on care advice (plant picker of every plant)`, (r) => both(r.choice)));
console.log(row('VmRSS on the register screen (peak so far)', (r) => `${r.memory.rss.toFixed(1)} MB (${r.memory.peak.toFixed(1)} MB)`));
console.log(row('VmRSS at start', (r) => `${r.startRss.toFixed(1)} MB`));
console.log('');
console.log('With the wait for the display\'s next frame (16.7 ms apart):');
console.log(row('keystroke to the next frame painted', (r) => both(r.keystrokeWaited)));
console.log(row('opening the register screen to the next frame painted', (r) => both(r.openWaited)));
console.log(row('choosing a task to the next frame painted', (r) => both(r.choiceWaited)));
const smallest = results[0];
const largest = results[results.length - 1];
if (results.length > 1) {
  console.log(
    `keystroke median at ${largest.size} plants / at ${smallest.size} plants: ` +
      `${(largest.keystroke.median / smallest.keystroke.median).toFixed(2)}`,
  );
}
