// Debian's Firefox ESR driven over WebDriver BiDi (puppeteer-core), behind the part of
// playwright-core's page and locator calls that the browser tests use, so that the same test
// bodies run in both browsers. Locators are found again on every call and actions wait as
// playwright's do: until one element matches (more than one is an error), is visible, enabled
// and no longer moving.
import puppeteer from 'puppeteer-core';

export const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';
const timeout = 30000;
// How often a condition is looked at again in the page, in milliseconds.
const polling = 20;

// Runs in the page: finds the elements of `steps`, then does `op` on them. Self-contained, since
// it is sent to the page as its source.
async function inPage(steps, op, arg) {
  const implicitRoles = {
    BUTTON: 'button',
    IMG: 'img',
    SELECT: 'combobox',
    TEXTAREA: 'textbox',
    DIALOG: 'dialog',
    OPTION: 'option',
  };
  const roleOf = (el) => {
    if (el.hasAttribute('role')) return el.getAttribute('role');
    if (el.tagName === 'INPUT') return ['button', 'submit', 'reset'].includes(el.type) ? 'button' : 'textbox';
    if (el.tagName === 'A' && el.hasAttribute('href')) return 'link';
    return implicitRoles[el.tagName];
  };
  const squeeze = (text) => (text || '').replace(/\s+/g, ' ').trim();
  const nameOf = (el) => {
    if (el.hasAttribute('aria-label')) return squeeze(el.getAttribute('aria-label'));
    const labelled = el.getAttribute('aria-labelledby')?.split(/\s+/);
    if (labelled) return squeeze(labelled.map((id) => document.getElementById(id)?.textContent).join(' '));
    if (el.tagName === 'IMG') return squeeze(el.getAttribute('alt'));
    if (el.tagName === 'INPUT' && el.type !== 'text') return squeeze(el.value);
    return squeeze(el.textContent);
  };
  const visible = (el) => {
    if (!el.isConnected) return false;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible') return false;
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  // What a screen reader is shown: no element under aria-hidden or one not displayed.
  const exposed = (el) => {
    for (let at = el; at; at = at.parentElement) {
      if (at.getAttribute('aria-hidden') === 'true' || at.hidden) return false;
      if (getComputedStyle(at).display === 'none') return false;
    }
    return true;
  };
  const disabled = (el) => !!el.closest(':disabled') || el.getAttribute('aria-disabled') === 'true';

  let found = [document];
  for (const step of steps) {
    if (step.css !== undefined) {
      found = [...new Set(found.flatMap((root) => [...root.querySelectorAll(step.css)]))];
    } else if (step.role !== undefined) {
      const matches = (el) => {
        if (roleOf(el) !== step.role || !exposed(el)) return false;
        if (step.name === undefined) return true;
        const name = nameOf(el);
        return step.exact ? name === step.name : name.toLowerCase().includes(step.name.toLowerCase());
      };
      found = [...new Set(found.flatMap((root) => [...root.querySelectorAll('*')].filter(matches)))];
    } else if (step.hasText !== undefined) {
      found = found.filter((el) => squeeze(el.textContent).toLowerCase().includes(squeeze(step.hasText).toLowerCase()));
    } else if (step.nth !== undefined) {
      found = step.nth < 0 ? found.slice(step.nth).slice(0, 1) : found.slice(step.nth, step.nth + 1);
    }
  }
  const one = () => {
    if (found.length > 1) throw new Error(`${found.length} elements match ${JSON.stringify(steps)}`);
    return found[0];
  };
  // Two frames apart, so that a page sliding in is clicked where it comes to rest.
  const resting = async (el) => {
    const frame = () => new Promise((done) => requestAnimationFrame(done));
    const before = el.getBoundingClientRect();
    await frame();
    await frame();
    const after = el.getBoundingClientRect();
    return ['x', 'y', 'width', 'height'].every((side) => before[side] === after[side]);
  };

  switch (op) {
    case 'count':
      return found.length;
    case 'element':
      return one() || null;
    case 'texts':
      return found.map((el) => el.textContent);
    case 'visible':
      return found.length > 0 && visible(one());
    // The states a wait ends in; `null` while it goes on.
    case 'state': {
      const el = one();
      const reached = {
        attached: !!el,
        detached: !el,
        visible: !!el && visible(el),
        hidden: !el || !visible(el),
        // Ready to be clicked or typed into.
        enabled: !!el && visible(el) && !disabled(el) && (await resting(el)),
      }[arg];
      return reached || null;
    }
    // Reads from the element once it is there; `null` while it is not.
    case 'read': {
      const el = one();
      if (!el) return null;
      const value = {
        attribute: () => el.getAttribute(arg.name),
        text: () => el.textContent,
        html: () => el.innerHTML,
        value: () => el.value,
        disabled: () => disabled(el),
      }[arg.what]();
      return { value };
    }
    // Empties an entry and types the text as one insertion, as a paste does.
    case 'fill': {
      const el = one();
      if (!el || !visible(el) || disabled(el)) return null;
      el.focus();
      el.select();
      document.execCommand(arg ? 'insertText' : 'delete', false, arg);
      return true;
    }
    // Chooses an option of a list by its label or index once the list holds it.
    case 'select': {
      const el = one();
      if (!el || disabled(el)) return null;
      const options = [...el.options];
      const option = arg.label !== undefined ? options.find((o) => o.label === arg.label) : options[arg.index];
      if (!option) return null;
      option.selected = true;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    }
    default:
      throw new Error(`unknown locator operation ${op}`);
  }
}

// The locator calls of playwright-core that the tests use.
class Locator {
  constructor(page, steps) {
    this.page = page;
    this.steps = steps;
  }

  #then(step) {
    return new Locator(this.page, [...this.steps, step]);
  }

  locator(css) {
    return this.#then({ css });
  }

  getByRole(role, { name, exact = false } = {}) {
    return this.#then({ role, name, exact });
  }

  filter({ hasText }) {
    return this.#then({ hasText });
  }

  first() {
    return this.#then({ nth: 0 });
  }

  last() {
    return this.#then({ nth: -1 });
  }

  nth(index) {
    return this.#then({ nth: index });
  }

  #now(op, arg) {
    return this.page.evaluate(inPage, this.steps, op, arg);
  }

  // Waits until `op` answers something other than null in the page, and returns it.
  async #until(op, arg, wait = timeout) {
    try {
      const handle = await this.page.waitForFunction(inPage, { polling, timeout: wait }, this.steps, op, arg);
      const value = await handle.jsonValue();
      await handle.dispose();
      return value;
    } catch (error) {
      error.message = `${JSON.stringify(this.steps)} ${op} ${JSON.stringify(arg) ?? ''}: ${error.message}`;
      throw error;
    }
  }

  count() {
    return this.#now('count');
  }

  allTextContents() {
    return this.#now('texts');
  }

  isVisible() {
    return this.#now('visible');
  }

  async isHidden() {
    return !(await this.isVisible());
  }

  async waitFor({ state = 'visible', timeout: wait = timeout } = {}) {
    await this.#until('state', state, wait);
  }

  async #read(what, name) {
    return (await this.#until('read', { what, name })).value;
  }

  getAttribute(name) {
    return this.#read('attribute', name);
  }

  textContent() {
    return this.#read('text');
  }

  innerHTML() {
    return this.#read('html');
  }

  inputValue() {
    return this.#read('value');
  }

  isDisabled() {
    return this.#read('disabled');
  }

  async elementHandle() {
    await this.#until('state', 'attached');
    return this.page.evaluateHandle(inPage, this.steps, 'element');
  }

  async evaluate(fn, arg) {
    const handle = await this.elementHandle();
    try {
      return await handle.evaluate(fn, arg);
    } finally {
      await handle.dispose();
    }
  }

  // A real pointer click on the element's middle, once it can take one.
  async click() {
    await this.#until('state', 'enabled');
    const handle = await this.page.evaluateHandle(inPage, this.steps, 'element');
    try {
      await handle.asElement().click();
    } finally {
      await handle.dispose();
    }
  }

  async fill(text) {
    await this.#until('fill', text);
  }

  async selectOption(choice) {
    await this.#until('select', choice);
  }
}

// Key names as playwright-core writes them ("Control+A"), pressed through puppeteer's keyboard.
class Keyboard {
  constructor(page) {
    this.page = page;
    this.keyboard = page.keyboard;
  }

  async press(combination) {
    const keys = combination.length > 1 ? combination.split('+') : [combination];
    const key = keys.pop();
    for (const modifier of keys) await this.keyboard.down(modifier);
    // A letter pressed with a modifier is its key, not the capital letter typed with Shift.
    await this.keyboard.press(keys.length && key.length === 1 ? key.toLowerCase() : key);
    for (const modifier of keys.reverse()) await this.keyboard.up(modifier);
    // Tab past the page's last control leaves the page for Firefox's own toolbar, and a headless
    // Firefox does not give the page the focus back when the focus comes back to it (Enter on a
    // button would not press it then): the page takes it back, as a person's next Tab would.
    await this.page.evaluate(() => document.hasFocus() || window.focus());
  }

  type(text) {
    return this.keyboard.type(text);
  }
}

// The page calls of playwright-core that the tests use.
class Page {
  constructor(page) {
    this.page = page;
    this.keyboard = new Keyboard(page);
  }

  async goto(address) {
    await this.page.goto(address);
  }

  locator(css) {
    return new Locator(this.page, [{ css }]);
  }

  getByRole(role, options) {
    return new Locator(this.page, []).getByRole(role, options);
  }

  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  async waitForFunction(fn, arg, { timeout: wait = timeout } = {}) {
    const handle = await this.page.waitForFunction(fn, { polling, timeout: wait }, arg);
    await handle.dispose();
  }

  screenshot(options) {
    return this.page.screenshot(options);
  }
}

// A Firefox with its own profile folder, shaped as playwright-core's persistent context.
export async function launchFirefox(profile, viewport) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: profile,
    defaultViewport: viewport,
    // Lets the page take the focus back from the browser's toolbar (see Keyboard.press).
    extraPrefsFirefox: { 'dom.disable_window_flip': false },
  });
  const wrap = async (page) => {
    await page.setViewport(viewport);
    return new Page(page);
  };
  // The tab Firefox starts with never gets the focus in headless mode, so keys pressed on a
  // button would not press it: a tab of our own stands in for it.
  const [first] = await browser.pages();
  const pages = [await wrap(await browser.newPage())];
  await first?.close();
  return {
    pages: () => [...pages],
    async newPage() {
      const page = await wrap(await browser.newPage());
      pages.push(page);
      return page;
    },
    close: () => browser.close(),
  };
}
