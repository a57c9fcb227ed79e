export default {
  extends: ['stylelint-config-standard'],
  rules: {
    // A control's states (focus, pressed, disabled) stay beside the control they belong to; the
    // rule would have them moved apart for selectors that never match the same element.
    'no-descending-specificity': null,
    // Font names keep their own spelling, and so do the SVG keywords (currentColor).
    // Sides are named by where a line starts and ends, so that a page written right to left is
    // mirrored by the same rules.
    'property-disallowed-list': [
      '/^(margin|padding|border)-(left|right)/',
      '/^border-(top|bottom)-(left|right)-radius$/',
      'left',
      'right',
      'float',
      'clear',
    ],
    'declaration-property-value-disallowed-list': { 'text-align': ['left', 'right'] },
    'value-keyword-case': ['lower', { camelCaseSvgKeywords: true, ignoreProperties: ['/^--/'] }],
  },
};
