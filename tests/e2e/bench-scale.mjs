// The device screen at scale, run by hand on a Release build:
//   node tests/e2e/bench-scale.mjs [build-dir] [sizes]   (default build/release, sizes 0,1000,100000,1000000)
// For each size the store is filled straight into the application's database file before it
// starts (plant-store-fill, once per size and run: later starts copy the filled file), and a
// stand-in of the plant service of the bench's own listens where the build's service address
// points. Chromium then measures in the page:
//   - a keystroke in the register form until its effect is drawn (the change applied and the next
//     frame painted), and the bytes the application sent the page for it; its p99 idle, and while
//     150 late 1.5 MB picture replies arrive for a care advice screen below;
//   - opening the register screen until its first rows are drawn: the first time, again with the
//     register unchanged, and after one plant was removed (the screen the removal opens), beside
//     the store's own listRecords (bench_list_records, the baseline) and the store's count plus
//     first screenful of rows (the floor);
//   - one scroll step of the list (one row) to the next frame, and until the rows it asked for are
//     drawn;
//   - the memory the application keeps per navigation (register screen, then home, 50 times);
//   - opening care advice (bytes sent to the page, time), choosing a task until drawn, and going
//     down its plant picker to the last plant and choosing it (bytes, time);
//   - the application's heap in use, and the longest its UI loop was held up (from its own report,
//     a beat every 2 ms), while the register first opens and while 50 searches of its plant picker
//     come at once, with another page's pings meanwhile.
// A time is the work done until the effect is on screen: the round trip, the page applying the
// change, and the main thread's work on the frame that draws it (from that frame's start to the end
// of its painting), without the wait for the display's next frame (16.7 ms apart in headless
// Chromium, whatever its flags). A ping over the same socket is the floor.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/release');
const sizes = (process.argv[3] || '0,1000,100000,1000000').split(',').map(Number);
const { buildDir, fillStore, fillTag, openScreen, startApplication, startBrowser, waitForDepth } = await import(
  './support.mjs'
);

const rounds = { keystrokes: 100, scrolls: 100, choices: 50, openings: 5, pings: 100, navigations: 50, late: 150 };
const warmUp = 10;
const lateReplyBytes = 1.5 * 1024 * 1024;

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), p99: at(0.99), count: sorted.length };
}

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] || 0);
  return { rss: kib('VmRSS'), peak: kib('VmHWM') };
}

// The CPU time the application's UI thread (its main thread) has used, in ms (clock ticks of 10 ms).
function uiThreadTime(pid) {
  const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

// The CPU time the UI thread has used, in ms to the nanosecond (the scheduler's own count).
function uiThreadCpu(pid) {
  return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
}

// The application's report: its heap in use (glibc's count: small blocks and mapped ones, in
// bytes) and the longest its UI loop was held up since the report before (a beat every 2 ms came
// that late, in µs). SIGUSR2 asks it to write the report to its HEAP_REPORT_FILE from its UI loop.
async function uiReport(app) {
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

const heapInUse = async (app) => (await uiReport(app)).inUse;

// ---- the plant service's stand-in: registers every plant, holds picture lookups back ----

// Where the build's application sends its requests.
function serviceAddress() {
  const cache = readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8');
  return new URL(/^SERVICE_BASE_ADDRESS:\w+=(.+)$/m.exec(cache)?.[1] || 'http://127.0.0.1:8601/');
}

// A picture reply of about 1.5 MB: many items, only the last of which names the picture.
const lateReply = (() => {
  const items = [];
  let size = 2;
  for (let n = 0; size < lateReplyBytes; ++n) {
    const item = JSON.stringify({ picture: `picture-${String(n).padStart(8, '0')}.png`, note: 'x'.repeat(40) });
    items.push(item);
    size += item.length + 1;
  }
  return `[${items.join(',')}]`;
})();

function startService() {
  const address = serviceAddress();
  const held = [];
  const server = createServer((request, response) => {
    const target = request.url || '';
    if (target.includes('picture?')) {
      held.push(response);
      return;
    }
    response.writeHead(target.includes('register?') ? 200 : 404, { 'Content-Type': 'application/json' });
    response.end(target.includes('register?') ? '[{"status":"accepted"}]' : '[]');
  });
  server.keepAliveTimeout = 60000;
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(Number(address.port), address.hostname, () =>
      done({
        held,
        // Sends the held replies one every `gap` ms; resolves when all went out.
        release(gap) {
          return new Promise((sent) => {
            const next = () => {
              const response = held.shift();
              if (!response) return sent();
              response.writeHead(200, { 'Content-Type': 'application/json' });
              response.end(lateReply);
              setTimeout(next, gap);
            };
            next();
          });
        },
        close: () =>
          new Promise((closed) => {
            for (const response of held.splice(0)) response.destroy();
            server.closeAllConnections?.();
            server.close(() => closed());
          }),
      }),
    );
  });
}

// ---- fills, once per size and run ----

const fills = mkdtempSync(join(tmpdir(), 'plant-bench-fills-'));
const databaseFiles = new Map();

// A data home holding `size` plants, copied from the run's fill of that size.
function filledDataHome(size) {
  const dataHome = mkdtempSync(join(tmpdir(), 'plant-bench-data-'));
  if (size === 0) return dataHome;
  if (!databaseFiles.has(size)) {
    const filled = join(fills, String(size));
    mkdirSync(filled);
    process.stderr.write(`filling ${size} plants...\n`);
    fillStore(filled, size);
    databaseFiles.set(size, filled);
  }
  cpSync(databaseFiles.get(size), dataHome, { recursive: true });
  return dataHome;
}

// ---- in the page ----

// Helpers every measurement uses, installed once.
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
    const depth = () => Number(document.querySelector('#device').dataset.depth);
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
    // Times from `act()` until `ready()` holds and the frame after it is painted.
    const timedUntil = async (act, ready) => {
      await frame();
      const started = performance.now();
      act();
      await until(ready);
      const at = performance.now();
      const drawn = await frame();
      return { work: work(started, at, drawn), waited: drawn.end - started };
    };
    // The register screen on top with `depth` pages, its first rows drawn when it has plants.
    const registerDrawn = (wanted, rows) => () => {
      if (depth() !== wanted) return false;
      const list = named('recordList');
      return list && (!rows || list.querySelector('[data-kind="row"]'));
    };
    // Chooses item `index` of a picker, as a person does it on this page.
    const choose = (name, index) => {
      const picker = named(name);
      if (picker.tagName === 'SELECT') {
        picker.selectedIndex = index + 1;
        picker.dispatchEvent(new Event('change', { bubbles: true }));
        return;
      }
      window.deviceScreen.chooseItem(picker, index);
    };
    window.bench = { frame, work, top, named, depth, until, handled, timed, timedUntil, registerDrawn, choose };
  });
}

// Taps the named button on top and waits for the page it presents; the new depth.
async function tapAndWait(page, name) {
  const depth = Number(await page.locator('#device').getAttribute('data-depth')) + 1;
  await page.locator(`[data-top] [data-name="${name}"]`).click();
  await waitForDepth(page, depth);
  return depth;
}

// Opens the register screen from the start screen on top, timed until its first rows are drawn.
async function openRegister(page, rows) {
  return page.evaluate((rows) => {
    const { timedUntil, named, registerDrawn, depth } = window.bench;
    return timedUntil(() => named('registerButton').click(), registerDrawn(depth() + 1, rows));
  }, rows);
}

async function keystrokes(page) {
  return page.evaluate(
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
}

async function measure(size) {
  const service = await startService();
  const heapFile = join(mkdtempSync(join(tmpdir(), 'plant-bench-heap-')), 'heap.json');
  process.env.HEAP_REPORT_FILE = heapFile;
  const app = await startApplication({ dataHome: filledDataHome(size) });
  app.heapFile = heapFile;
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

    // Opening the register screen: the first time (the heap and the UI thread's work for it),
    // then again from a new start screen.
    result.heapStart = await heapInUse(app);
    const uiBeforeOpen = uiThreadCpu(app.pid);
    result.openFirst = await openRegister(page, size > 0);
    result.uiOpenFirst = uiThreadCpu(app.pid) - uiBeforeOpen;
    // The rest of the ids are read off the UI thread and taken by it meanwhile.
    await page.waitForTimeout(1000);
    const opened = await uiReport(app);
    result.heapOpen = opened.inUse;
    result.stallOpenFirst = opened.longestLateMicroseconds / 1000;
    result.rssOpen = memory(app.pid).rss;
    const again = [];
    for (let i = 0; i < rounds.openings; ++i) {
      await tapAndWait(page, 'homeButton');
      again.push(await openRegister(page, size > 0));
    }
    result.openAgain = summary(again.map((o) => o.work));

    const before = received;
    const uiBefore = uiThreadTime(app.pid);
    const keys = await keystrokes(page);
    result.uiIdle = uiThreadTime(app.pid) - uiBefore;
    result.keystroke = summary(keys.map((k) => k.work));
    result.bytesPerKeystroke = (received - before) / (rounds.keystrokes + warmUp);

    // One row at a time down the list: the next frame, and the rows asked for drawn.
    if (size > 1) {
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

    // Memory kept per navigation: the register screen and home, many times.
    await tapAndWait(page, 'homeButton');
    await page.waitForTimeout(300);
    // A build that keeps a copy of the register per screen stops early rather than fill the machine.
    const memoryBefore = memory(app.pid).rss;
    let navigations = 0;
    while (navigations < rounds.navigations && memory(app.pid).rss - memoryBefore < 2.5 * 1024 * 1024) {
      await openRegister(page, size > 0);
      await tapAndWait(page, 'homeButton');
      ++navigations;
    }
    await page.waitForTimeout(300);
    result.memoryPerNavigation = (memory(app.pid).rss - memoryBefore) / navigations;
    result.navigations = navigations;

    // The last plant, reached by scrolling the register list to its end, and opened.
    if (size > 0) {
      await openRegister(page, true);
      const depth = Number(await page.locator('#device').getAttribute('data-depth'));
      await page.evaluate(() => {
        const list = window.bench.named('recordList');
        list.scrollTop = list.scrollHeight;
      });
      const last = page.locator(`[data-top] [data-kind="row"][data-index="${size - 1}"]`);
      await last.waitFor();
      await last.click();
      await waitForDepth(page, depth + 1);
      result.lastByScrolling =
        (await page.locator('[data-top] [data-name="keyEntry"]').inputValue()) === fillTag(size);
      await tapAndWait(page, 'openButton');
      await tapAndWait(page, 'homeButton');
    }

    // The register changed by one plant: the first plant removed; the form that opens after it.
    if (size > 0) {
      await openRegister(page, true);
      const detail = Number(await page.locator('#device').getAttribute('data-depth')) + 1;
      await page.locator('[data-top] [data-kind="row"]').first().click();
      await waitForDepth(page, detail);
      await page.locator('[data-top] [data-name="deleteButton"]').click();
      await page.locator('.alert [data-role="accept"]').click();
      await page.locator('.alert [data-role="accept"]').waitFor({ state: 'detached' });
      await page.locator('.alert button').waitFor();
      result.openChanged = await page.evaluate(
        (depth) =>
          window.bench.timedUntil(
            () => document.querySelector('.alert button').click(),
            window.bench.registerDrawn(depth, true),
          ),
        detail + 1,
      );
      await tapAndWait(page, 'homeButton');

      // The heap each further removal keeps (the screens it opens stay below the others).
      const removals = Math.min(10, size - 1);
      const heapBefore = await heapInUse(app);
      for (let i = 0; i < removals; ++i) {
        await openRegister(page, true);
        const at = Number(await page.locator('#device').getAttribute('data-depth')) + 1;
        await page.locator('[data-top] [data-kind="row"]').first().click();
        await waitForDepth(page, at);
        await page.locator('[data-top] [data-name="deleteButton"]').click();
        await page.locator('.alert [data-role="accept"]').click();
        await page.locator('.alert [data-role="accept"]').waitFor({ state: 'detached' });
        await page.locator('.alert button').click();
        await waitForDepth(page, at + 1);
        await tapAndWait(page, 'homeButton');
      }
      result.heapPerRemoval = removals > 0 ? ((await heapInUse(app)) - heapBefore) / removals : undefined;
    }

    // Care advice: bytes and time until its pickers are drawn.
    const beforeAdvice = received;
    result.openAdvice = await page.evaluate(() => {
      const { timedUntil, named, depth } = window.bench;
      const wanted = depth() + 1;
      return timedUntil(
        () => named('actionButton').click(),
        () => depth() === wanted && named('recordPicker'),
      );
    });
    await page.waitForTimeout(200);
    result.adviceBytes = received - beforeAdvice;

    const choices = await page.evaluate(
      async ({ count, warmUp }) => {
        const { timed, choose } = window.bench;
        return timed(count, warmUp, (i) => choose('taskPicker', i % 5));
      },
      { count: rounds.choices, warmUp },
    );
    result.choice = summary(choices.map((c) => c.work));

    // Type-ahead in the plant picker, a key that no plant starts with: the UI thread's work per key.
    if (size > 0) {
      await page.evaluate(() => {
        const picker = window.bench.named('recordPicker');
        picker.focus();
        picker.click();
      });
      const keys = 50;
      const uiBeforeKeys = uiThreadCpu(app.pid);
      for (let i = 0; i < keys; ++i) {
        await page.keyboard.press('q');
        await page.evaluate(() => window.bench.handled());
      }
      result.typeAheadPerKey = (uiThreadCpu(app.pid) - uiBeforeKeys) / keys;

      // The same keys typed at once while another page pings: how long that page waits.
      const other = await browser.context.newPage();
      await other.goto(app.address);
      await other.locator('body[data-connected="true"]').waitFor();
      for (let i = 0; i < warmUp; ++i) await other.evaluate(() => window.deviceScreen.ping());
      await uiReport(app);
      const pinging = other.evaluate(async (lasting) => {
        const times = [];
        const end = performance.now() + lasting;
        while (performance.now() < end) times.push(await window.deviceScreen.ping());
        return times;
      }, 1500);
      for (let i = 0; i < keys; ++i) await page.keyboard.press('q');
      await page.evaluate(() => window.bench.handled());
      const burstPings = await pinging;
      result.searchBurst = {
        pingMedian: summary(burstPings).median,
        pingLongest: Math.max(...burstPings),
        stall: (await uiReport(app)).longestLateMicroseconds / 1000,
      };
      await other.close();
      await page.waitForTimeout(300);
      await page.keyboard.press('Escape');
    }

    // Down the plant picker to its last plant, and choosing it.
    if (size > 0) {
      const beforeLast = received;
      result.lastPlant = await page.evaluate(async (size) => {
        const { frame, work, named, handled } = window.bench;
        const picker = named('recordPicker');
        await frame();
        const started = performance.now();
        if (picker.tagName === 'SELECT') {
          picker.selectedIndex = size;
          picker.dispatchEvent(new Event('change', { bubbles: true }));
        } else {
          await window.deviceScreen.chooseLast(picker);
        }
        await handled();
        const ready = performance.now();
        const drawn = await frame();
        return { work: work(started, ready, drawn), waited: drawn.end - started };
      }, size);
      result.lastPlantBytes = received - beforeLast;
    }

    // Late replies: 150 picture lookups asked on care advice, then answered (1.5 MB each) while
    // keys are typed on a register screen above it.
    if (size > 1) {
      await page.evaluate(
        async ({ late, size }) => {
          const { choose, handled } = window.bench;
          for (let i = 0; i < late; ++i) {
            choose('recordPicker', i % size);
            await handled();
          }
        },
        { late: rounds.late, size },
      );
      const deadline = Date.now() + 10000;
      while (service.held.length < rounds.late && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      result.lateAsked = service.held.length;
      await tapAndWait(page, 'homeButton');
      await openRegister(page, true);
      const uiBeforeLate = uiThreadTime(app.pid);
      const released = service.release(8);
      const keysLate = await keystrokes(page);
      await released;
      await page.waitForTimeout(300);
      result.uiLate = uiThreadTime(app.pid) - uiBeforeLate;
      result.keystrokeLate = summary(keysLate.map((k) => k.work));
      await page.waitForTimeout(500);
    }

    const listed = JSON.parse(
      execFileSync(join(buildDir, 'bench', 'bench_list_records'), [app.dataHome, '5'], { encoding: 'utf8' }),
    );
    result.listRecords = listed.median;
    result.screenful = listed.screenful;
    result.sharedAgain = listed.sharedAgain;
    result.sharedWhole = listed.sharedWhole;
    return result;
  } finally {
    await browser.close();
    await app.stop();
    await service.close();
  }
}

const results = [];
try {
  for (const size of sizes) {
    process.stderr.write(`measuring with ${size} plants...\n`);
    results.push(await measure(size));
  }
} finally {
  rmSync(fills, { recursive: true, force: true });
}

const ms = (value) => (value === undefined ? 'n/a' : `${value.toFixed(2)} ms`);
const both = (s) => (s ? `${ms(s.median)} / ${ms(s.p95)}` : 'n/a');
const kib = (bytes) => (bytes === undefined ? 'n/a' : `${(bytes / 1024).toFixed(1)} KiB`);
const ratio = (a, b) => (a !== undefined && b > 0 ? `${(a / b).toFixed(2)}x` : 'n/a');
const row = (title, cell) => `| ${title} | ${results.map(cell).join(' | ')} |`;
const empty = results.find((r) => r.size === 0);
console.log(`| work (median / p95) | ${results.map((r) => `${r.size.toLocaleString('en')} plants`).join(' | ')} |`);
console.log(`|---|${results.map(() => '---').join('|')}|`);
console.log(row('ping over the same socket (floor)', (r) => both(r.ping)));
console.log(row('memory kept per navigation (register screen, then home)', (r) => `${r.memoryPerNavigation.toFixed(1)} KiB (${r.navigations})`));
console.log(row('opening the register screen the first time, first rows drawn', (r) => ms(r.openFirst.work)));
console.log(row('listRecords alone (baseline)', (r) => ms(r.listRecords)));
console.log(row('ratio first opening / listRecords', (r) => ratio(r.openFirst.work, r.listRecords)));
console.log(row('store count plus first screenful of rows (floor)', (r) => ms(r.screenful)));
console.log(row('the shared listing read whole: ids and first page (in process)', (r) => ms(r.sharedWhole)));
console.log(row('the shared listing asked again, unchanged (in process)', (r) => ms(r.sharedAgain)));
console.log(row('opening it again, register unchanged (median)', (r) => ms(r.openAgain.median)));
console.log(row('opening it after one plant was removed', (r) => ms(r.openChanged?.work)));
if (empty) {
  console.log(row('ratio unchanged / empty store', (r) => ratio(r.openAgain.median, empty.openAgain.median)));
  console.log(row('ratio changed by one / empty store', (r) => ratio(r.openChanged?.work, empty.openAgain.median)));
}
console.log(row('keystroke in the register form to its effect drawn', (r) => both(r.keystroke)));
console.log(row('keystroke p99 idle', (r) => ms(r.keystroke.p99)));
console.log(row('keystroke p99 while 150 late 1.5 MB replies arrive', (r) => ms(r.keystrokeLate?.p99)));
console.log(row('UI thread CPU during the keystrokes: idle / with the late replies', (r) => `${r.uiIdle} ms / ${r.uiLate ?? 'n/a'} ms`));
console.log(row('late replies asked and answered', (r) => (r.lateAsked === undefined ? 'n/a' : String(r.lateAsked))));
console.log(row('ratio late / idle p99', (r) => ratio(r.keystrokeLate?.p99, r.keystroke.p99)));
console.log(row('bytes sent to the page per keystroke', (r) => `${r.bytesPerKeystroke.toFixed(0)} B`));
console.log(row('one scroll step (one row) to the next frame', (r) => both(r.scroll)));
console.log(row('one scroll step until its new rows are drawn', (r) => both(r.scrollRows)));
console.log(row('opening care advice: bytes sent / time', (r) => `${kib(r.adviceBytes)} / ${ms(r.openAdvice.work)}`));
console.log(row('choosing a task on care advice', (r) => both(r.choice)));
if (empty) console.log(row('ratio choosing a task / empty store', (r) => ratio(r.choice.median, empty.choice.median)));
console.log(row('down the plant picker to the last plant and choosing it: bytes / time', (r) => (r.lastPlant ? `${kib(r.lastPlantBytes)} / ${ms(r.lastPlant.work)}` : 'n/a')));
console.log(row('VmRSS at start', (r) => `${(r.startRss / 1024).toFixed(1)} MB`));
console.log(row('VmRSS after opening the register', (r) => `${(r.rssOpen / 1024).toFixed(1)} MB`));
console.log(row('heap in use at start / after opening the register', (r) => `${kib(r.heapStart)} / ${kib(r.heapOpen)}`));
if (empty) console.log(row('heap after opening, beyond the empty store\'s', (r) => kib(r.heapOpen - empty.heapOpen)));
console.log(row('UI thread CPU for the first opening', (r) => ms(r.uiOpenFirst)));
console.log(row('longest the UI loop was held up while the register opened', (r) => ms(r.stallOpenFirst)));
console.log(row('heap kept per removal', (r) => kib(r.heapPerRemoval)));
console.log(row('type-ahead, a key no plant starts with: UI thread CPU per key', (r) => ms(r.typeAheadPerKey)));
console.log(row('50 such keys at once: another page\'s ping median / longest', (r) => (r.searchBurst ? `${ms(r.searchBurst.pingMedian)} / ${ms(r.searchBurst.pingLongest)}` : 'n/a')));
console.log(row('50 such keys at once: longest the UI loop was held up', (r) => ms(r.searchBurst?.stall)));
console.log(row('the last plant reached by scrolling and opened', (r) => (r.lastByScrolling === undefined ? 'n/a' : String(r.lastByScrolling))));
