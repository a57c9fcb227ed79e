// The device screen with the keyboard alone, against the stand-in plant service: two plants are
// registered, one is opened from the list and kept, care advice is asked for and the shop is
// walked down to offers, with Tab, Enter, Space, the arrow keys and Escape (no clicks).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { pickerItemsLoaded, serviceSession, texts, view, waitForDepth } from './support.mjs';

// The data-name of the focused view on top, or what else has the focus.
const focused = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active?.dataset.name || active?.className || active?.tagName || null;
  });

// Presses Tab until the named view on top has the focus; the views passed on the way are returned.
async function tabTo(page, name) {
  const passed = [];
  for (let presses = 0; presses < 40; ++presses) {
    if ((await focused(page)) === name) return passed;
    await page.keyboard.press('Tab');
    passed.push(await focused(page));
  }
  assert.fail(`Tab never reached ${name}; passed ${passed.join(', ')}`);
}

const depth = async (page) => Number(await page.locator('#device').getAttribute('data-depth'));

// Presses `key` on the focused control and waits for the next page to be on top.
async function pressToNextPage(page, key) {
  const before = await depth(page);
  await page.keyboard.press(key);
  await waitForDepth(page, before + 1);
}

// Waits for the alert (its first button has the focus) and answers it with `key`.
async function answerAlertWith(page, key, title) {
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.alert-title').textContent(), title);
  await page.waitForFunction(() => document.activeElement?.classList.contains('alert-button'));
  await page.keyboard.press(key);
  await dialog.waitFor({ state: 'detached' });
}

// Chooses a picker's item by typing its first letters, as a person does on a closed picker. A
// picker of the register's plants opens as a list at the first letter, goes to the first plant
// that starts with what was typed, and takes it with Enter.
async function typeInto(page, name, text) {
  await tabTo(page, name);
  const asList = (await view(page, name).getAttribute('role')) === 'combobox';
  await page.keyboard.type(text);
  if (asList) {
    await activeIs(page, name, text);
    await page.keyboard.press('Enter');
  }
  await page.waitForFunction(
    ([n, t]) => {
      const picker = document.querySelector(`[data-top] [data-name="${n}"]`);
      return picker && (picker.options ? picker.options[picker.selectedIndex]?.textContent : picker.textContent) === t;
    },
    [name, text],
  );
}

// Waits until the open picker's active item (the one read out) has this text.
async function activeIs(page, name, text) {
  await page.waitForFunction(
    ([n, t]) => {
      const picker = document.querySelector(`[data-top] [data-name="${n}"]`);
      const active = picker && document.getElementById(picker.getAttribute('aria-activedescendant'));
      return picker?.getAttribute('aria-expanded') === 'true' && active?.textContent === t;
    },
    [name, text],
  );
}

const itemsLoaded = pickerItemsLoaded;

const plants = [
  { tag: 'ROSE-07', nickname: 'Climber by the gate', family: 'Rosaceae' },
  { tag: 'FERN-01', nickname: 'By the pond', family: 'Iridaceae' },
];

describe('the keyboard alone', () => {
  const s = serviceSession();

  test('registers plants, opens one from the list, asks for advice and shops down to offers', async () => {
    const { page } = s;
    await tabTo(page, 'registerButton');
    await pressToNextPage(page, 'Enter');

    // The register screen: Tab goes down the screen.
    await view(page, 'keyEntry').waitFor();
    await tabTo(page, 'keyEntry');
    const order = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, ['secondTextEntry', 'choicePicker', 'submitButton', 'homeButton']);

    for (const [n, plant] of plants.entries()) {
      await tabTo(page, 'keyEntry');
      await page.keyboard.press('Control+A');
      await page.keyboard.type(plant.tag);
      await page.keyboard.press('Tab');
      await page.keyboard.press('Control+A');
      await page.keyboard.type(plant.nickname);
      await typeInto(page, 'choicePicker', plant.family);
      await tabTo(page, 'submitButton');
      await page.keyboard.press(n === 0 ? 'Enter' : ' ');
      // A one-button alert is answered by Escape; the focus comes back to the button pressed.
      await answerAlertWith(page, 'Escape', texts.SuccessTitleText);
      assert.equal(await focused(page), 'submitButton');
      await page.locator('[data-top] [role="option"]').nth(n).waitFor();
    }

    // The list: Down and Up move between rows, Enter opens the focused one.
    const rows = page.locator('[data-top] [role="option"]');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'option');
    const focusedRow = () => page.evaluate(() => document.activeElement.getAttribute('aria-posinset'));
    assert.equal(await focusedRow(), '1');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), '2');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedRow(), '2', 'the last row keeps the focus');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedRow(), '1');
    const opened = await rows.first().getAttribute('aria-label');
    await pressToNextPage(page, 'Enter');
    assert.equal(await view(page, 'keyEntry').inputValue(), opened.split(', ')[0]);

    // Removing asks first; Escape answers with the cancel button and the plant stays.
    await tabTo(page, 'deleteButton');
    await page.keyboard.press(' ');
    await answerAlertWith(page, 'Escape', texts.DeleteTitleText);
    assert.equal(await focused(page), 'deleteButton');
    await tabTo(page, 'openButton');
    await pressToNextPage(page, 'Enter');
    await tabTo(page, 'homeButton');
    await pressToNextPage(page, 'Enter');

    // Care advice for the first plant.
    await tabTo(page, 'actionButton');
    await pressToNextPage(page, 'Enter');
    // The plant picker: the arrow keys open it and move in it, End goes to the last plant,
    // Escape closes it unchosen, and typing finds a plant.
    await tabTo(page, 'recordPicker');
    await page.keyboard.press('ArrowDown');
    await activeIs(page, 'recordPicker', plants[0].tag);
    await page.keyboard.press('End');
    await activeIs(page, 'recordPicker', plants[1].tag);
    await page.keyboard.press('Home');
    await activeIs(page, 'recordPicker', plants[0].tag);
    await page.keyboard.press('Escape');
    assert.equal(await view(page, 'recordPicker').getAttribute('aria-expanded'), 'false');
    // Closed with no choice, it says how many plants it holds.
    assert.equal(await view(page, 'recordPicker').textContent(), '2 plants — choose one');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await activeIs(page, 'recordPicker', plants[1].tag);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('[data-top] [data-name="recordPicker"]')?.textContent === 'FERN-01');
    assert.equal(await focused(page), 'recordPicker');
    await typeInto(page, 'recordPicker', plants[0].tag);
    await itemsLoaded(page, 'taskPicker');
    await typeInto(page, 'taskPicker', texts.FirstChoiceItemTexts[0]);
    await typeInto(page, 'monthPicker', texts.SecondChoiceItemTexts[4]);
    await tabTo(page, 'queryButton');
    await page.keyboard.press('Enter');
    await answerAlertWith(page, 'Enter', texts.SuccessTitleText);
    await itemsLoaded(page, 'resultPicker');
    await tabTo(page, 'homeButton');
    await pressToNextPage(page, 'Enter');

    // Shopping: the arrow keys move in the pickers.
    await tabTo(page, 'shopButton');
    await pressToNextPage(page, ' ');
    await typeInto(page, 'plantPicker', plants[0].tag);
    await itemsLoaded(page, 'topicPicker');
    await tabTo(page, 'topicPicker');
    await page.keyboard.press('ArrowDown');
    await itemsLoaded(page, 'productPicker');
    await tabTo(page, 'productPicker');
    await page.keyboard.press('ArrowDown');
    await answerAlertWith(page, 'Enter', texts.SuccessTitleText);
    await itemsLoaded(page, 'offerPicker');
  });
});
