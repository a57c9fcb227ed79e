// The device screen at scale, run by hand on a Release build:
//   node tests/e2e/bench-scale.mjs [build-dir] [sizes]   (default build/release, sizes 0,1000,100000,1000000)
// For each size the store is filled straight into the application's database file before it
// starts (plant-store-fill, once per size and run: later starts copy the filled file), and a
// stand-in of the plant service of the bench's own listens where the build's service address
// points. Chromium then measures in the page:
//   - a keystroke in the register form until its effect is drawn (the change applied and the next
//     frame painted), and the bytes the application sent the page for it; its p99 idle, and while
//     100 late 1.5 MB picture replies arrive, each asked by a care advice screen left below, so
//     that every one is still wanted (how many the application read whole is printed);
//   - opening the register screen until its first rows are drawn: the first time, again with the
//     register unchanged, and after one plant was removed (the screen the removal opens), beside
//     the store's own listRecords (bench_list_records, the baseline) and the store's count plus
//     first screenful of rows (the floor);
//   - one scroll step of the list (one row) to the next frame, and until the rows it asked for are
//     drawn;
//   - the memory the application keeps per navigation (register screen, then home, 50 times);
//   - opening care advice (bytes sent to the page, time), choosing a task until drawn, and going
//     down its plant picker to the last plant and choosing it (bytes, time);
//   - the application's heap in use, the UI thread's CPU time (/proc/<pid>/task/<pid>/schedstat)
//     and the longest busy stretch of its loop (from its own report: the CPU time from one moment
//     with no task ready to the next, read from its thread's CPU clock around each task, with no
//     timer beating on the loop) while the register first opens, while another program (the
//     sqlite3 shell) inserts a plant every 3 ms, on a file whose tag index was dropped, while the
//     tag of a plant near the end is typed in the plant picker, while the list is dragged to its
//     end, and while 50 searches of the plant picker come at once (with another page's pings);
//   - the heap kept per removal, by 8 registrations left covered (a reply held back, Home tapped,
//     its alert answered, a plant added by another program), and whether the plant chosen at
//     position 5000 while another program writes and then removes the 100 lowest plants is the
//     one advice is asked for (10 runs).
// A time is the work done until the effect is on screen: the round trip, the page applying the
// change, and the main thread's work on the frame that draws it (from that frame's start to the end
// of its painting), without the wait for the display's next frame (16.7 ms apart in headless
// Chromium, whatever its flags). A ping over the same socket is the floor.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

process.env.E2E_BUILD_DIR = resolve(process.argv[2] || process.env.E2E_BUILD_DIR || 'build/release');
const sizes = (process.argv[3] || '0,1000,100000,1000000').split(',').map(Number);
const { appReport, buildDir, fillStore, fillTag, memory, openScreen, startApplication, startBrowser, texts, waitForDepth } =
  await import('./support.mjs');

const rounds = {
  keystrokes: 100,
  scrolls: 100,
  choices: 50,
  openings: 5,
  pings: 100,
  navigations: 50,
  late: 100,
  covered: 8,
  choiceRuns: 10,
};
const warmUp = 10;
const began = Date.now();
const step = (what) => process.stderr.write(`  ${what} (${((Date.now() - began) / 1000).toFixed(0)} s)\n`);
const lateReplyBytes = 1.5 * 1024 * 1024;

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), p99: at(0.99), count: sorted.length };
}

// The CPU time the UI thread has used, in ms to the nanosecond (the scheduler's own count).
function uiThreadCpu(pid) {
  return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
}

const uiReport = appReport;
const heapInUse = async (app) => (await uiReport(app)).inUse;

// The UI thread's work while `act()` runs: its CPU time in ms (the scheduler's count) and the
// longest busy stretch of its loop in ms (a report before and after), and what `act()` gave.
async function uiWork(app, act) {
  await uiReport(app);
  const before = uiThreadCpu(app.pid);
  const value = await act();
  const cpu = uiThreadCpu(app.pid) - before;
  const busy = (await uiReport(app)).longestBusyMicroseconds / 1000;
  return { cpu, busy, value };
}

// ---- another program on the same database file: the sqlite3 shell ----

function databaseFile(dataHome) {
  const found = readdirSync(dataHome, { recursive: true }).find((name) => name.endsWith(texts.DatabaseFileName));
  if (!found) throw new Error(`no database file under ${dataHome}`);
  return join(dataHome, found);
}

const sql = (file, statement) =>
  execFileSync('sqlite3', ['-cmd', '.timeout 20000', file, statement], { encoding: 'utf8' }).trim();

let writtenPlants = 0;
const writtenPlant = () => {
  const n = ++writtenPlants;
  return `INSERT INTO "StoredRecord" ("keyText", "secondText", "choiceText") VALUES ('WRITTEN-${String(n).padStart(7, '0')}', 'Written ${n}', '${texts.ChoiceItemTexts[n % texts.ChoiceItemTexts.length]}');`;
};

// Another program that inserts a plant every `every` ms, each in its own transaction (one shell
// fed a statement at a time); stop() resolves with how many it wrote. Those still writing when a
// measurement fails are stopped before its application.
const writers = new Set();
function startWriter(file, every = 3) {
  const shell = spawn('sqlite3', ['-cmd', '.timeout 20000', file], { stdio: ['pipe', 'ignore', 'inherit'] });
  let written = 0;
  const timer = setInterval(() => {
    shell.stdin.write(`${writtenPlant()}\n`);
    ++written;
  }, every);
  const writer = {
    stop: () =>
      new Promise((done) => {
        writers.delete(writer);
        clearInterval(timer);
        shell.once('exit', () => done(written));
        shell.stdin.end();
      }),
  };
  writers.add(writer);
  return writer;
}

// The tag index dropped, as in a file written before the application made it.
function dropTagIndex(file) {
  const names = sql(file, `SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'StoredRecord' AND sql IS NOT NULL`)
    .split('\n')
    .filter(Boolean);
  for (const name of names) sql(file, `DROP INDEX "${name}"`);
  return names;
}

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

// Holds picture lookups back while `holdPictures`, and registrations while `holdRegistrations`;
// keeps the advice asked for.
function startService() {
  const address = serviceAddress();
  const service = { held: [], registrations: [], advice: [], holdPictures: true, holdRegistrations: false };
  const accepted = JSON.stringify([{ [texts.SubmitReplyItemKeys[0]]: texts.AcceptedStatusValue }]);
  const server = createServer((request, response) => {
    const target = request.url || '';
    if (target.includes(texts.ImageLookupHead) && service.holdPictures) {
      service.held.push(response);
      return;
    }
    if (target.includes(texts.SubmitAddressHead) && service.holdRegistrations) {
      service.registrations.push(response);
      return;
    }
    if (target.includes(texts.QueryAddressHead)) service.advice.push(target);
    const known = [texts.SubmitAddressHead, texts.QueryAddressHead].some((head) => target.includes(head));
    response.writeHead(known ? 200 : 404, { 'Content-Type': 'application/json' });
    response.end(target.includes(texts.SubmitAddressHead) ? accepted : '[]');
  });
  server.keepAliveTimeout = 60000;
  // Sends the held picture replies one every `gap` ms; resolves, once all went out and were
  // taken or dropped, with how many the application read to their end (`arrived`) and how many
  // met a connection it had closed already (`closed`).
  service.release = (gap) =>
    new Promise((sent) => {
      const counts = { arrived: 0, closed: 0 };
      let open = 0;
      let done = false;
      const settle = () => done && open === 0 && sent(counts);
      const next = () => {
        const response = service.held.shift();
        if (!response) {
          done = true;
          return settle();
        }
        if (response.socket?.destroyed ?? true) {
          ++counts.closed;
        } else {
          ++open;
          response.once('close', () => {
            // Finished: every byte was handed to a connection the application still held.
            if (response.writableFinished) ++counts.arrived;
            else ++counts.closed;
            --open;
            settle();
          });
          response.writeHead(200, { 'Content-Type': 'application/json' });
          response.end(lateReply);
        }
        setTimeout(next, gap);
      };
      next();
    });
  service.answerRegistration = () => {
    const response = service.registrations.shift();
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(accepted);
  };
  service.close = () =>
    new Promise((closed) => {
      for (const response of [...service.held.splice(0), ...service.registrations.splice(0)]) response.destroy();
      server.closeAllConnections?.();
      server.close(() => closed());
    });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(Number(address.port), address.hostname, () => done(service));
  });
}

// ---- fills, once per size and run ----

// BENCH_FILLS=<folder> keeps the fills there for the next run.
const keptFills = process.env.BENCH_FILLS;
const fills = keptFills || mkdtempSync(join(tmpdir(), 'plant-bench-fills-'));
const databaseFiles = new Map();

// A data home holding `size` plants, copied from the run's fill of that size.
function filledDataHome(size) {
  const dataHome = mkdtempSync(join(tmpdir(), 'plant-bench-data-'));
  if (size === 0) return dataHome;
  if (!databaseFiles.has(size)) {
    const filled = join(fills, String(size));
    if (!existsSync(filled)) {
      mkdirSync(filled, { recursive: true });
      process.stderr.write(`filling ${size} plants...\n`);
      fillStore(filled, size);
    }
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

// Types `tag` whole into the plant picker, opened, as a person does (every prefix has more than
// 256 matches); the UI thread's work until the item found is the active one or 15 s passed, and
// whether it was found.
async function typeTag(page, app, tag) {
  await page.evaluate(() => {
    const picker = window.bench.named('recordPicker');
    picker.focus();
    if (picker.getAttribute('aria-expanded') !== 'true') picker.click();
  });
  return uiWork(app, async () => {
    await page.keyboard.type(tag);
    return page
      .waitForFunction(
        (tag) => window.bench.named('recordPicker').parentElement.querySelector('.picker-option.active')?.textContent === tag,
        tag,
        { timeout: 15000 },
      )
      .then(
        () => true,
        () => false,
      );
  });
}

// Answers every alert on the page, one after another; how many there were and their texts.
async function answerAlerts(page) {
  const texts = [];
  for (;;) {
    const button = page.locator('.alert button').last();
    if ((await button.count()) === 0) return texts;
    texts.push(await page.locator('.alert').last().innerText());
    await button.click();
    await page.waitForTimeout(50);
  }
}

// Waits until `ready()` holds, checking every 20 ms for `limit` ms; whether it held.
async function waitFor(ready, limit = 20000) {
  const deadline = Date.now() + limit;
  while (!(await ready())) {
    if (Date.now() > deadline) return false;
    await new Promise((done) => setTimeout(done, 20));
  }
  return true;
}

// Registrations left covered: register with a reply held back, tap Home before it comes, answer
// the alert it then shows, and let another program add a plant; `cycles` times. The heap and
// resident memory they keep.
async function coveredRegistrations(page, app, service, file) {
  service.holdRegistrations = true;
  await page.waitForTimeout(300);
  const heapBefore = await heapInUse(app);
  const rssBefore = memory(app.pid).rss;
  let alerts = 0;
  for (let i = 0; i < rounds.covered; ++i) {
    await openRegister(page, true);
    await page.locator('[data-top] [data-name="keyEntry"]').fill(`COVERED-${i}`);
    await page.locator('[data-top] [data-name="secondTextEntry"]').fill('Covered');
    await page.locator('[data-top] [data-name="choicePicker"]').selectOption({ index: 1 });
    await page.locator('[data-top] [data-name="submitButton"]').click();
    await waitFor(() => service.registrations.length > 0);
    await tapAndWait(page, 'homeButton');
    service.answerRegistration();
    await page.locator('.alert button').waitFor();
    alerts += (await answerAlerts(page)).length;
    sql(file, writtenPlant());
    await page.waitForTimeout(500);
  }
  service.holdRegistrations = false;
  await page.waitForTimeout(300);
  return { heap: (await heapInUse(app)) - heapBefore, rss: (memory(app.pid).rss - rssBefore) * 1024, alerts };
}

// A choice kept while the file moves: another program inserts a plant every 3 ms while care
// advice opens, the plant at position 5000 is chosen, the other program removes the 100 lowest
// plants, and advice is asked. Right when the advice asked names the plant shown chosen, or the
// plant-missing alert shows and the plant is gone from the file.
async function choiceRuns(page, app, service, file) {
  const runs = [];
  for (let run = 0; run < rounds.choiceRuns; ++run) {
    const writer = startWriter(file);
    await page.waitForTimeout(30);
    const depth = Number(await page.locator('#device').getAttribute('data-depth')) + 1;
    await page.locator('[data-top] [data-name="actionButton"]').click();
    const opened = await waitFor(async () => Number(await page.locator('#device').getAttribute('data-depth')) === depth, 15000);
    if (!opened) {
      // Kept as a failed run: care advice did not open while the other program wrote.
      const written = await writer.stop();
      const late = await waitFor(async () => Number(await page.locator('#device').getAttribute('data-depth')) === depth, 30000);
      runs.push({ shown: null, tag: null, written, right: false, notOpened: late ? 'opened once the writes stopped' : 'never' });
      step(`run ${run + 1}: care advice did not open within 15 s of the tap while another program wrote (${runs.at(-1).notOpened})`);
      if (!late) break;
      await answerAlerts(page);
      await tapAndWait(page, 'homeButton');
      continue;
    }
    const shown = await page.evaluate(async () => {
      const { choose, handled, named } = window.bench;
      // A position can be chosen once its plant's id is in: the whole listing, read off the UI
      // thread after the first ids, as a person scrolling there finds it.
      for (let tries = 0; tries < 100 && named('recordPicker').choice == null; ++tries) {
        choose('recordPicker', 5000);
        await handled();
        await new Promise((done) => setTimeout(done, 200));
        await handled();
      }
      return named('recordPicker').textContent;
    });
    sql(file, 'DELETE FROM "StoredRecord" WHERE "id" IN (SELECT "id" FROM "StoredRecord" ORDER BY "id" LIMIT 100)');
    await page.waitForTimeout(300);
    const written = await writer.stop();
    const asked = service.advice.length;
    await page.evaluate(async () => {
      const { choose, handled, named } = window.bench;
      choose('taskPicker', 0);
      choose('monthPicker', 0);
      await handled();
      named('queryButton').click();
      await handled();
    });
    const missing = texts.RecordMissingText;
    await waitFor(
      async () => service.advice.length > asked || (await page.locator('.alert', { hasText: missing }).count()) > 0,
      10000,
    );
    // The reply's alert, or the plant-missing one.
    await page
      .locator('.alert button')
      .first()
      .waitFor({ timeout: 10000 })
      .catch(() => {});
    const target = service.advice[asked];
    const tagKey = texts.QueryAddressHead.split('?')[1].replace('=', '');
    const tag = target ? new URL(target, 'http://service/').searchParams.get(tagKey) : null;
    const alerts = await answerAlerts(page);
    for (let quiet = 0; quiet < 3; ) {
      await page.waitForTimeout(300);
      const more = await answerAlerts(page);
      alerts.push(...more);
      quiet = more.length ? 0 : quiet + 1;
    }
    const gone = tag === null && alerts.some((text) => text.includes(missing));
    const stillThere = gone ? sql(file, `SELECT COUNT(*) FROM "StoredRecord" WHERE "keyText" = '${shown.replace(/'/g, "''")}'`) : '';
    runs.push({ shown, tag, written, alerts, right: tag !== null ? shown === tag : gone && stillThere === '0' });
    step(`run ${run + 1}: chose ${shown}, asked ${tag}, alerts ${JSON.stringify(alerts)}`);
    await tapAndWait(page, 'homeButton');
  }
  return runs;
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
    result.uiOpenSettled = uiThreadCpu(app.pid) - uiBeforeOpen;
    result.heapOpen = opened.inUse;
    result.stallOpenFirst = opened.longestBusyMicroseconds / 1000;
    result.rssOpen = memory(app.pid).rss;
    const again = [];
    for (let i = 0; i < rounds.openings; ++i) {
      await tapAndWait(page, 'homeButton');
      again.push(await openRegister(page, size > 0));
    }
    result.openAgain = summary(again.map((o) => o.work));

    const before = received;
    const uiBefore = uiThreadCpu(app.pid);
    const keys = await keystrokes(page);
    result.uiIdle = uiThreadCpu(app.pid) - uiBefore;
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

    step('navigations');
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

    step('the last plant');
    // The last plant, reached by scrolling the register list to its end, and opened.
    if (size > 0) {
      await openRegister(page, true);
      const depth = Number(await page.locator('#device').getAttribute('data-depth'));
      const last = page.locator(`[data-top] [data-kind="row"][data-index="${size - 1}"]`);
      result.drag = await uiWork(app, async () => {
        await page.evaluate(() => {
          const list = window.bench.named('recordList');
          list.scrollTop = list.scrollHeight;
        });
        await last.waitFor();
      });
      await last.click();
      await waitForDepth(page, depth + 1);
      result.lastByScrolling =
        (await page.locator('[data-top] [data-name="keyEntry"]').inputValue()) === fillTag(size);
      await tapAndWait(page, 'openButton');
      await tapAndWait(page, 'homeButton');
    }

    step('removals');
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

    step('care advice');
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

    step('type-ahead');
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
        stall: (await uiReport(app)).longestBusyMicroseconds / 1000,
      };
      await other.close();

      // The tag of a plant near the end typed whole: every prefix has more than 256 matches.
      await page.waitForTimeout(1000);
      result.typeTag = await typeTag(page, app, fillTag(size - 3));
      await page.waitForTimeout(300);
      await page.keyboard.press('Escape');
    }

    step('the last plant in the picker');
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

    step('late replies');
    // Late replies: picture lookups asked on care advice screens left below, one each, so that
    // every one is still wanted; then answered (1.5 MB each) while keys are typed on a register
    // screen above them.
    if (size > 1) {
      // The lookups held so far are answered first: every one asked below is answered well
      // within the application's time-out.
      result.earlierHeld = await service.release(0);
      await page.waitForTimeout(300);
      await answerAlerts(page);
      const asking = Date.now();
      await page.evaluate(
        async ({ late, size }) => {
          const { named, depth, until, choose, handled } = window.bench;
          const tap = async (name) => {
            const wanted = depth() + 1;
            named(name).click();
            await until(() => depth() === wanted);
          };
          for (let i = 0; i < late; ++i) {
            await tap('homeButton');
            await tap('actionButton');
            await until(() => named('recordPicker'));
            choose('recordPicker', i % size);
            await handled();
          }
        },
        { late: rounds.late, size },
      );
      await waitFor(() => service.held.length >= rounds.late, 10000);
      result.lateAsked = service.held.length;
      result.lateAskedIn = Date.now() - asking;
      await tapAndWait(page, 'homeButton');
      await openRegister(page, true);
      const uiBeforeLate = uiThreadCpu(app.pid);
      const released = service.release(8);
      const keysLate = await keystrokes(page);
      result.lateCounts = await released;
      await page.waitForTimeout(300);
      result.uiLate = uiThreadCpu(app.pid) - uiBeforeLate;
      result.keystrokeLate = summary(keysLate.map((k) => k.work));
      await page.waitForTimeout(500);
      await answerAlerts(page);
      await tapAndWait(page, 'homeButton');
    }

    step('another program writing');
    // Another program writing: a plant every 3 ms while the register opens and is dragged to
    // its end.
    const file = size > 0 ? databaseFile(app.dataHome) : null;
    if (size > 1) {
      // Another page pings meanwhile, 2 ms apart: the busy stretch counts the UI thread's CPU
      // only, a ping also the time it sleeps (waiting out the other program's lock).
      const other = await browser.context.newPage();
      await other.goto(app.address);
      await other.locator('body[data-connected="true"]').waitFor();
      const pingFor = (lasting) =>
        other.evaluate(async (lasting) => {
          const times = [];
          const end = performance.now() + lasting;
          while (performance.now() < end) {
            times.push(await window.deviceScreen.ping());
            await new Promise((done) => setTimeout(done, 2));
          }
          return times;
        }, lasting);
      const quiet = await pingFor(2000);
      const writer = startWriter(file);
      const pinging = pingFor(6000);
      const depth = Number(await page.locator('#device').getAttribute('data-depth')) + 1;
      const drawn = () => page.evaluate((depth) => window.bench.registerDrawn(depth, true)(), depth);
      result.writing = await uiWork(app, async () => {
        await page.evaluate(() => window.bench.named('registerButton').click());
        // Under the writes it may not open at all: waited for 15 s, then reported.
        if (!(await waitFor(drawn, 15000))) return false;
        await page.waitForTimeout(1000);
        await page.evaluate(() => {
          const list = window.bench.named('recordList');
          list.scrollTop = list.scrollHeight;
        });
        await page.waitForTimeout(1000);
        return true;
      });
      const pings = await pinging;
      result.writing.written = await writer.stop();
      await other.close();
      result.writing.pings = { quiet: summary(quiet), quietLongest: Math.max(...quiet), longest: Math.max(...pings), count: pings.length };
      result.writing.afterStop = result.writing.value || (await waitFor(drawn, 30000));
      step(`another program writing: opened ${result.writing.value}, once it stopped ${result.writing.afterStop}`);
      // A register that never opened leaves nothing to go on with.
      if (result.writing.afterStop) {
        await tapAndWait(page, 'homeButton');
        step('covered registrations');
        result.covered = await coveredRegistrations(page, app, service, file);
        step('a choice kept');
        if (size > 5100) result.choiceRuns = await choiceRuns(page, app, service, file);
      }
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
    for (const writer of [...writers]) await writer.stop();
    await browser.close();
    await app.stop();
    await service.close();
    rmSync(dirname(heapFile), { recursive: true, force: true });
  }
}

// A file without the tag index: the application started on it (its launch), its register
// opened until the index is made again, and a tag near the end typed in care advice.
async function measureWithoutIndex(size) {
  const service = await startService();
  const heapFile = join(mkdtempSync(join(tmpdir(), 'plant-bench-heap-')), 'heap.json');
  process.env.HEAP_REPORT_FILE = heapFile;
  const dataHome = filledDataHome(size);
  const file = databaseFile(dataHome);
  const dropped = dropTagIndex(file);
  const indexed = () => sql(file, `SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'StoredRecord' AND sql IS NOT NULL`) === String(dropped.length);
  const app = await startApplication({ dataHome });
  app.heapFile = heapFile;
  const browser = await startBrowser();
  try {
    const page = await openScreen(browser.context, app.address);
    await installHelpers(page);
    const result = { dropped: dropped.length };
    const launched = await uiReport(app);
    result.launch = { cpu: uiThreadCpu(app.pid), busy: launched.longestBusyMicroseconds / 1000 };
    const started = Date.now();
    result.open = await uiWork(app, async () => {
      await openRegister(page, true);
      await waitFor(async () => indexed(), 120000);
      return Date.now() - started;
    });
    result.indexMadeIn = result.open.value;
    await tapAndWait(page, 'homeButton');
    await tapAndWait(page, 'actionButton');
    result.typeTag = await typeTag(page, app, fillTag(size - 3));
    return result;
  } finally {
    await browser.close();
    await app.stop();
    await service.close();
    rmSync(dirname(heapFile), { recursive: true, force: true });
  }
}

const results = [];
try {
  for (const size of sizes) {
    process.stderr.write(`measuring with ${size} plants...\n`);
    const result = await measure(size);
    if (size > 0) {
      process.stderr.write(`measuring with ${size} plants, the tag index dropped...\n`);
      result.withoutIndex = await measureWithoutIndex(size);
    }
    results.push(result);
    // BENCH_JSON=<file> keeps the figures so far, whatever comes after.
    if (process.env.BENCH_JSON) writeFileSync(process.env.BENCH_JSON, JSON.stringify(results, null, 1));
  }
} finally {
  if (!keptFills) rmSync(fills, { recursive: true, force: true });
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
console.log(row(`keystroke p99 while ${rounds.late} late 1.5 MB replies arrive`, (r) => ms(r.keystrokeLate?.p99)));
console.log(row('UI thread CPU during the keystrokes: idle / with the late replies', (r) => `${ms(r.uiIdle)} / ${ms(r.uiLate)}`));
console.log(row('late replies: asked (in) / read whole by the application / met a closed connection', (r) => (r.lateCounts ? `${r.lateAsked} (${(r.lateAskedIn / 1000).toFixed(1)} s) / ${r.lateCounts.arrived} / ${r.lateCounts.closed}` : 'n/a')));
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
console.log(row('UI thread CPU from the first opening until 1 s after', (r) => ms(r.uiOpenSettled)));
console.log(row('longest the UI loop was held up while the register opened', (r) => ms(r.stallOpenFirst)));
console.log(row('heap kept per removal', (r) => kib(r.heapPerRemoval)));
console.log(row('type-ahead, a key no plant starts with: UI thread CPU per key', (r) => ms(r.typeAheadPerKey)));
console.log(row('50 such keys at once: another page\'s ping median / longest', (r) => (r.searchBurst ? `${ms(r.searchBurst.pingMedian)} / ${ms(r.searchBurst.pingLongest)}` : 'n/a')));
console.log(row('50 such keys at once: longest the UI loop was held up', (r) => ms(r.searchBurst?.stall)));

// What the register must keep to: the UI thread's longest busy stretch and its CPU in each case,
// and the limits.
const ui = (w) => (w ? `${ms(w.busy)} (${ms(w.cpu)})` : 'n/a');
const kept = (ok) => (ok === undefined ? 'n/a' : ok ? 'kept' : 'MISSED');
console.log();
console.log(`| UI thread: longest busy stretch (CPU in all), limit 16 ms | ${results.map((r) => `${r.size.toLocaleString('en')} plants`).join(' | ')} |`);
console.log(`|---|${results.map(() => '---').join('|')}|`);
console.log(row('the register opens (until 1 s after its first rows)', (r) => `${ms(r.stallOpenFirst)} (${ms(r.uiOpenSettled)})`));
console.log(row('another program writes every 3 ms: the register opens and is dragged to its end (opened while written / once stopped)', (r) => (r.writing ? `${ui(r.writing)}, ${r.writing.written} written (${r.writing.value} / ${r.writing.afterStop})` : 'n/a')));
console.log(row('the same: another page\'s ping longest while written / longest before, 2 ms apart (wall clock)', (r) => (r.writing?.pings ? `${ms(r.writing.pings.longest)} / ${ms(r.writing.pings.quietLongest)}` : 'n/a')));
console.log(row('a file without the tag index: the launch', (r) => (r.withoutIndex ? `${ms(r.withoutIndex.launch.busy)} (${ms(r.withoutIndex.launch.cpu)})` : 'n/a')));
console.log(row('a file without the tag index: the register opens until the index is made (and its time)', (r) => (r.withoutIndex ? `${ui(r.withoutIndex.open)}, ${(r.withoutIndex.indexMadeIn / 1000).toFixed(1)} s` : 'n/a')));
console.log(row('a file without the tag index: a tag near the end typed (found)', (r) => (r.withoutIndex ? `${ui(r.withoutIndex.typeTag)}, ${r.withoutIndex.typeTag.value}` : 'n/a')));
console.log(row('a tag near the end typed in the plant picker (found)', (r) => (r.typeTag ? `${ui(r.typeTag)}, ${r.typeTag.value}` : 'n/a')));
console.log(row('dragging the list to its end until the last row is drawn', (r) => ui(r.drag)));
console.log();
console.log(`| limit | ${results.map((r) => `${r.size.toLocaleString('en')} plants`).join(' | ')} |`);
console.log(`|---|${results.map(() => '---').join('|')}|`);
console.log(row('first rows drawn / floor (count plus a screenful), within 2x', (r) => (r.size > 0 ? `${ratio(r.openFirst.work, r.screenful)} ${kept(r.openFirst.work <= 2 * r.screenful)}` : 'n/a')));
// The first opening also builds the first register screen and its page (the same with no plants).
if (empty) console.log(row('first rows drawn beyond the empty store\'s first opening / floor', (r) => (r.size > 0 ? ratio(r.openFirst.work - empty.openFirst.work, r.screenful) : 'n/a')));
if (empty) console.log(row('heap after opening beyond the empty store\'s, within 32 MB', (r) => `${kib(r.heapOpen - empty.heapOpen)} ${kept(r.heapOpen - empty.heapOpen <= 32 * 1024 * 1024)}`));
console.log(row('heap kept per removal, under 16 KiB', (r) => (r.heapPerRemoval === undefined ? 'n/a' : `${kib(r.heapPerRemoval)} ${kept(r.heapPerRemoval < 16 * 1024)}`)));
console.log(row('the last plant reached and opened', (r) => kept(r.lastByScrolling)));
console.log(row(`${rounds.covered} covered registrations: heap / resident kept, under 1 MB`, (r) => (r.covered ? `${kib(r.covered.heap)} / ${kib(r.covered.rss)} ${kept(Math.max(r.covered.heap, r.covered.rss) < 1024 * 1024)}` : 'n/a')));
console.log(row('the chosen plant is the one asked for (runs right / runs)', (r) => (r.choiceRuns ? `${r.choiceRuns.filter((run) => run.right).length} / ${r.choiceRuns.length}` : 'n/a')));
for (const r of results) {
  for (const run of r.choiceRuns?.filter((run) => !run.right) ?? []) {
    console.log(`- ${r.size} plants: ${run.notOpened ? `care advice not opened while written (${run.notOpened})` : `chose ${JSON.stringify(run.shown)}, asked ${run.tag}, alerts ${JSON.stringify(run.alerts)}`}`);
  }
}
console.log(row('the last plant reached by scrolling and opened', (r) => (r.lastByScrolling === undefined ? 'n/a' : String(r.lastByScrolling))));
