// What can be read and where the focus is, measured as the page draws it, in the light and in the
// dark appearance: the plant screen's values by computed contrast (an audit skips a disabled
// field), the focus ring of every kind of control moved to by the keyboard, and every screen
// audited with the focus moved by the keyboard and with an alert open whose answer has the focus.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { contrast } from './contrast.mjs';
import { audit, choosePlant, registerFromStart, serviceSession, texts, view, waitForDepth } from './support.mjs';

const appearances = ['light', 'dark'];

// Runs `check` in each appearance, and leaves the page light.
async function inEachAppearance(page, check) {
  for (const colorScheme of appearances) {
    await page.emulateMedia({ colorScheme });
    await check(colorScheme);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

// Presses Tab until the element `selector` has the focus.
async function tabTo(page, selector) {
  for (let presses = 0; presses < 40; ++presses) {
    if (await page.evaluate((s) => document.activeElement?.matches(`${s}:focus-visible`), selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${selector}`);
}

const focusedSelector = '[data-top] :focus-visible, #alert-layer :focus-visible';

// The focused element's ring and text, at 3:1 and 4.5:1 or more.
async function checkFocus(page, where) {
  const ring = await contrast(page, ':focus-visible', 'ring');
  assert.ok(ring.ratio >= 3, `${where}: the focus ring at ${ring.ratio?.toFixed(2)}:1 (${JSON.stringify(ring)})`);
  const text = await contrast(page, ':focus-visible', 'text');
  assert.ok(text.ratio >= 4.5, `${where}: the focused text at ${text.ratio?.toFixed(2)}:1 (${JSON.stringify(text)})`);
}

describe('what can be read, and where the focus is', () => {
  const s = serviceSession();
  const plant = { tag: 'HYDRANGEA-01', nickname: 'Blue by the shed', family: 'Hydrangeaceae' };

  test('the plant screen draws its values readable, as a group of labels and values', async () => {
    const { page } = s;
    await registerFromStart(page, plant);
    await view(page, 'registerButton').click();
    await waitForDepth(page, 3);
    await page.locator('[data-top] .row').first().click();
    await waitForDepth(page, 4);
    const values = { keyEntry: plant.tag, secondTextEntry: plant.nickname, choiceEntry: plant.family };
    await inEachAppearance(page, async (appearance) => {
      for (const [name, value] of Object.entries(values)) {
        assert.equal(await view(page, name).inputValue(), value);
        const text = await contrast(page, `[data-top] [data-name="${name}"]`);
        assert.ok(text.ratio >= 4.5, `${appearance}: ${name} at ${text.ratio.toFixed(2)}:1`);
      }
      // Their labels too.
      const labels = await page.locator('[data-top] .stack[data-role="values"] > .label').count();
      assert.equal(labels, 3);
      for (let i = 1; i <= labels; ++i) {
        const text = await contrast(page, `[data-top] .stack[data-role="values"] > .label:nth-child(${2 * i - 1})`);
        assert.ok(text.ratio >= 4.5, `${appearance}: label ${i} at ${text.ratio.toFixed(2)}:1`);
      }
    });
    // Each value is read with its label, as a text that cannot be changed.
    const key = page.locator('[data-top]').getByRole('textbox', { name: texts.KeyLabelText, exact: true });
    assert.equal(await key.getAttribute('readonly'), '');
    // A label and its value share a line.
    const [label, value] = await Promise.all([
      page.locator('[data-top] .stack[data-role="values"] > .label').first().boundingBox(),
      view(page, 'keyEntry').boundingBox(),
    ]);
    assert.ok(Math.abs(label.y + label.height / 2 - (value.y + value.height / 2)) < 4, 'a label beside its value');
  });

  test('focus moved by the keyboard shows a ring at 3:1 and keeps its text at 4.5:1', async () => {
    const { page } = s;
    // The plant screen: its buttons, and the answers of the alert that asks before removing.
    await inEachAppearance(page, async (appearance) => {
      await tabTo(page, '[data-top] [data-name="deleteButton"]');
      await checkFocus(page, `${appearance}: the remove button`);
      await tabTo(page, '[data-top] [data-name="openButton"]');
      await checkFocus(page, `${appearance}: the back button`);
    });
    await view(page, 'deleteButton').click();
    const dialog = page.getByRole('alertdialog');
    await dialog.waitFor();
    await inEachAppearance(page, async (appearance) => {
      for (let i = 1; i <= 2; ++i) {
        await tabTo(page, `#alert-layer .alert-button:nth-child(${i})`);
        await checkFocus(page, `${appearance}: an alert's answer`);
      }
      await auditFocused(page, `the remove alert with an answer focused (${appearance})`);
    });
    await dialog.getByRole('button', { name: texts.DeleteCancelText, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await view(page, 'openButton').click();
    await waitForDepth(page, 5);

    // The register: an entry, a picker, a row of the list.
    await inEachAppearance(page, async (appearance) => {
      for (const selector of [
        '[data-top] [data-name="keyEntry"]',
        '[data-top] [data-name="choicePicker"]',
        '[data-top] .row',
        '[data-top] [data-name="submitButton"]',
      ]) {
        await tabTo(page, selector);
        await checkFocus(page, `${appearance}: ${selector}`);
      }
    });
  });

  test('every screen passes the audit with the focus moved by the keyboard, and with an alert open', async () => {
    const { page } = s;
    // The register, an alert open over it (sent without a tag) with its answer focused.
    await tabTo(page, '[data-top] [data-name="keyEntry"]');
    await auditBothFocused(page, 'register');
    await view(page, 'submitButton').click();
    await page.getByRole('alertdialog').waitFor();
    await tabTo(page, '#alert-layer .alert-button');
    await auditBothFocused(page, 'register with an alert');
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await view(page, 'homeButton').click();
    await waitForDepth(page, 6);
    await tabTo(page, '[data-top] [data-name="actionButton"]');
    await auditBothFocused(page, 'start');

    // Care advice: asked without a plant, then with one.
    await page.keyboard.press('Enter');
    await waitForDepth(page, 7);
    await tabTo(page, '[data-top] [data-name="queryButton"]');
    await auditBothFocused(page, 'care advice');
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor();
    await tabTo(page, '#alert-layer .alert-button');
    await auditBothFocused(page, 'care advice with an alert');
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await choosePlant(page, 'recordPicker', plant.tag);
    await view(page, 'taskPicker').selectOption({ index: 1 });
    await view(page, 'monthPicker').selectOption({ index: 1 });
    await view(page, 'queryButton').click();
    await page.getByRole('alertdialog').waitFor();
    await tabTo(page, '#alert-layer .alert-button');
    await auditBothFocused(page, 'care advice with its success alert');
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await tabTo(page, '[data-top] [data-name="resultPicker"]');
    await page.keyboard.press('ArrowDown');
    await auditBothFocused(page, 'care advice with its results focused');
    await view(page, 'homeButton').click();
    await waitForDepth(page, 8);

    // Shopping down to the offers.
    await view(page, 'shopButton').click();
    await waitForDepth(page, 9);
    await choosePlant(page, 'plantPicker', plant.tag);
    await view(page, 'topicPicker').locator('option:not([value="-1"])').first().waitFor({ state: 'attached' });
    await view(page, 'topicPicker').selectOption({ index: 1 });
    await view(page, 'productPicker').locator('option:not([value="-1"])').first().waitFor({ state: 'attached' });
    await view(page, 'productPicker').selectOption({ index: 1 });
    await page.getByRole('alertdialog').waitFor();
    await tabTo(page, '#alert-layer .alert-button');
    await auditBothFocused(page, 'shopping with its success alert');
    await page.keyboard.press('Enter');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await tabTo(page, '[data-top] [data-name="offerPicker"]');
    await auditBothFocused(page, 'shopping with its offers focused');
  });
});

// The audit, with something focused by the keyboard.
async function auditFocused(page, where) {
  assert.ok(await page.evaluate((s) => !!document.querySelector(s), focusedSelector), `${where}: something has the focus`);
  await audit(page, where);
}

async function auditBothFocused(page, where) {
  await inEachAppearance(page, (appearance) => auditFocused(page, `${where} (${appearance})`));
}
