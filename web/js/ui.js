// What every section shares: its status line, busy buttons and the one
// confirmation dialog.
import { read } from './api.js';
import { messageFor } from './messages.js';

// Shows `text` in a section's status line (a live region); `kind` is
// 'done', 'error' or '' for plain progress.
export function say(status, text, kind = '') {
  status.textContent = text;
  status.dataset.kind = kind;
}

export function sayFailure(status, answer, special) {
  say(status, messageFor(answer, special), 'error');
}

// Runs `work` while `button` shows it is busy; a second press meanwhile is
// ignored. The button stays focusable, so keyboard users keep their place.
export async function whileBusy(button, work) {
  if (button.getAttribute('aria-disabled') === 'true') return undefined;
  button.setAttribute('aria-disabled', 'true');
  try {
    return await work();
  } finally {
    button.removeAttribute('aria-disabled');
  }
}

// Reads `act` and hands its data to `show`, or says why it could not.
// True when it was shown.
export async function readAndShow(act, status, show, params = {}) {
  const answer = await read(act, params);
  if (!answer.ok) sayFailure(status, answer);
  else show(answer.data);
  return answer.ok;
}

// Asks a yes/no question in a modal dialog; resolves true for yes.
function confirmAction({ title, text, yes }) {
  const dialog = document.getElementById('confirm');
  dialog.querySelector('#confirm-title').textContent = title;
  dialog.querySelector('#confirm-text').textContent = text;
  dialog.querySelector('#confirm-yes').textContent = yes;
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'yes'), { once: true });
  });
}

// Runs `work` while `button` is busy, once the person has said yes to
// `question`; focus goes back to the button either way, if it is still
// on the page.
export async function afterConfirming(button, question, work) {
  if (await confirmAction(question)) await whileBusy(button, work);
  if (button.isConnected) button.focus();
}

// A new element with text and attributes.
export function make(tag, text = '', attributes = {}) {
  const element = document.createElement(tag);
  if (text) element.textContent = text;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  return element;
}
