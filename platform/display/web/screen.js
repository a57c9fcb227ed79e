// The device screen's page: draws the application's key window and sends the person's touches
// back over one socket. This module puts the parts together; each keeps its own state.

import { connect, handled, lastSent, ping } from './connection.js?token=__TOKEN__';
import { addKinds, forgetEdits } from './views.js?token=__TOKEN__';
import { forgetAskedRows, listKinds } from './lists.js?token=__TOKEN__';
import { pickerKinds } from './pickers.js?token=__TOKEN__';
import { chooseItem, chooseLast, pickerListKinds } from './picker-lists.js?token=__TOKEN__';
import { inlinePickerKinds } from './inline-pickers.js?token=__TOKEN__';
import { forgetTextSizeChoice } from './text-size.js?token=__TOKEN__';
import { forgetAppearanceChoice } from './appearance.js?token=__TOKEN__';
import { showIndicators } from './indicators.js?token=__TOKEN__';
import { offerLanguages } from './language.js?token=__TOKEN__';
import { received } from './drawing.js?token=__TOKEN__';
import { showFrame } from './frame.js?token=__TOKEN__';

addKinds(listKinds);
addKinds(pickerKinds);
addKinds(pickerListKinds);
addKinds(inlinePickerKinds);
showFrame();
showIndicators();
offerLanguages();
connect({
  // What was in flight on an earlier socket is settled by the state that follows.
  opened() {
    forgetEdits();
    forgetAskedRows();
    forgetTextSizeChoice();
    forgetAppearanceChoice();
  },
  received,
});

// For measurements and tests: round trips over the socket, and waiting for a handled touch.
window.deviceScreen = {
  get lastSent() {
    return lastSent();
  },
  ping,
  handled,
  chooseItem,
  chooseLast,
};
