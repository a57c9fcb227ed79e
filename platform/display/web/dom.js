// Small helpers over the page's elements, shared by every part of the page.

export const byId = (id) => document.getElementById(id);

export function el(tag, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  return element;
}

// Sets an attribute only when it changes: screen readers are told of every change.
export function setAttribute(element, name, value) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// The element that holds a view's place in its container: a picker's is the box around it.
export const placed = (view) => view.box || view;
