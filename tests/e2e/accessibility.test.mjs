// An accessibility audit of the device screen: axe-core, injected into the page, checks every
// screen against the WCAG 2.2 AA rules and best practices (contrast included), with the plant list
// filled and with an alert open, in the light and in the dark appearance. The frame around the
// screen is checked with it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { audit as auditOnce, choosePlant, pictureOf, registerFromStart, serviceSession, texts, view, waitForDepth } from './support.mjs';

// Audits the page as it is in the light and in the dark appearance (the system's, which the
// device follows by default), and leaves it light.
async function audit(page, where) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await auditOnce(page, `${where} (${colorScheme})`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

describe('accessibility audit', () => {
  const s = serviceSession();
  const plant = { tag: 'FERN-01', nickname: 'By the pond', family: 'Iridaceae' };

  test('the start screen', async () => {
    await audit(s.page, 'start');
  });

  test('the register screen with its list filled, and an alert open over it', async () => {
    const { page } = s;
    await registerFromStart(page, plant);
    await view(page, 'registerButton').click();
    await waitForDepth(page, 3);
    await view(page, 'secondTextEntry').waitFor();
    await page.locator('[data-top] [role="option"]').first().waitFor();
    await audit(page, 'register');
    // Named by the labels shown before them; a row reads as its labels.
    await page.getByRole('textbox', { name: texts.KeyLabelText, exact: true }).waitFor();
    await page.getByRole('combobox', { name: texts.ChoiceLabelText, exact: true }).waitFor();
    const list = page.getByRole('listbox', { name: texts.RecordListTitleText, exact: true });
    const row = await list.getByRole('option').first().getAttribute('aria-label');
    assert.ok(row.startsWith(`${plant.tag}, ${plant.family}, ${plant.nickname}, `), row);
    // Sent without a tag: the alert asks for one.
    await view(page, 'submitButton').click();
    await page.getByRole('alertdialog').waitFor();
    await audit(page, 'register with an alert');
    await page.getByRole('alertdialog').getByRole('button', { name: texts.DismissText }).click();
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await view(page, 'homeButton').click();
    await waitForDepth(page, 4);
  });

  test('the care advice screen', async () => {
    const { page } = s;
    await view(page, 'actionButton').click();
    await waitForDepth(page, 5);
    await choosePlant(page, 'recordPicker', plant.tag);
    await page.waitForFunction(() => {
      const img = document.querySelector('[data-top] [data-name="recordImage"]');
      return img && img.complete && img.naturalWidth > 0;
    });
    await audit(page, 'care advice');
    // The plant picker open as a list: a combobox that controls a listbox of options.
    const picker = view(page, 'recordPicker');
    await picker.click();
    await page.locator('[data-top] [role="listbox"] [role="option"]').first().waitFor();
    assert.equal(await picker.getAttribute('aria-expanded'), 'true');
    assert.equal(await page.getByRole('combobox', { name: texts.PlantLabelText }).count(), 1);
    await audit(page, 'care advice with its plant picker open');
    await page.keyboard.press('Escape');
    assert.equal(await view(page, 'recordImage').getAttribute('alt'), pictureOf(plant.tag));
    await view(page, 'homeButton').click();
    await waitForDepth(page, 6);
  });

  test('the shopping screen', async () => {
    const { page } = s;
    await view(page, 'shopButton').click();
    await waitForDepth(page, 7);
    await choosePlant(page, 'plantPicker', plant.tag);
    await page.locator('[data-top] [data-name="topicPicker"] option:not([value="-1"])').first().waitFor({ state: 'attached' });
    await audit(page, 'shop for care');
    // The topics were loaded with the busy indicator on: its end was said, in the device's language.
    await page.waitForFunction((done) => document.getElementById('announcer').textContent === done, texts.DeviceDoneText);
  });
});
