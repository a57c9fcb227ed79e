export default {
  extends: ['stylelint-config-standard'],
  rules: {
    // A control's states (focus, pressed, disabled) stay beside the control they belong to; the
    // rule would have them moved apart for selectors that never match the same element.
    'no-descending-specificity': null,
    // Font names keep their own spelling, and so do the SVG keywords (currentColor).
    'value-keyword-case': ['lower', { camelCaseSvgKeywords: true, ignoreProperties: ['/^--/'] }],
  },
};
