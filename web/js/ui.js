// What every section shares: the element lookup, status lines, busy
// buttons, rows made from the page's templates and the one confirmation
// dialog.
import { read, SESSION_ENDED } from './api.js';
import { ready, t, translate } from './i18n.js';
import { messageFor } from './messages.js';

export const $ = (id) => document.getElementById(id);

// Events by which one section tells the others.
export const NEEDS_RESTART = 'needs-restart'; // detail: what is waiting
export const RESCAN_WANTED = 'rescan-wanted';
export const SCAN_STATE = 'scan-state'; // detail: true while a scan runs

export function announce(name, detail) {
  document.dispatchEvent(new CustomEvent(name, { detail }));
}

// Shows `text` in a section's status line (a live region); `kind` is
// 'done', 'error' or '' for plain progress.
export function say(status, text, kind = '') {
  status.textContent = text;
  status.dataset.kind = kind;
}

// `special` maps codes to the section's own message keys. An ended
// session is said once, in the banner on top.
export function sayFailure(status, answer, special) {
  if (answer.code === SESSION_ENDED) say(status, '');
  else say(status, messageFor(answer, special), 'error');
}

// A status that no longer holds once the person edits `form` again.
export function clearOnInput(form, status) {
  form.addEventListener('input', () => say(status, ''));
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

// Reads `act` and, once the page has its texts, hands its data to `show`,
// or says why it could not (`special` as for sayFailure). True when it was
// shown.
export async function readAndShow(act, status, show, special) {
  const [answer] = await Promise.all([read(act), ready]);
  if (!answer.ok) sayFailure(status, answer, special);
  else show(answer.data);
  return answer.ok;
}

// A new row from the template `id`, its texts filled in.
export function row(id) {
  const item = $(id).content.firstElementChild.cloneNode(true);
  translate(item);
  return item;
}

// A list item that says the list is empty.
export function emptyRow(text) {
  const item = row('empty-row');
  item.textContent = text;
  return item;
}

// Asks a yes/no question in a modal dialog; resolves true for yes. A
// question about something that cannot be undone has `danger` set.
function confirmAction({ title, text, yes, danger = false }) {
  const dialog = $('confirm');
  $('confirm-title').textContent = title;
  $('confirm-text').textContent = text;
  $('confirm-yes').textContent = yes;
  $('confirm-yes').className = danger ? 'destructive' : 'primary';
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'yes'), { once: true });
  });
}

// Runs `work` while `button` is busy, once the person has said yes to
// `question`; focus goes back to the button either way, if it is still
// on the page and can take it.
export async function afterConfirming(button, question, work) {
  if (await confirmAction(question)) await whileBusy(button, work);
  if (button.isConnected && !button.hidden) button.focus();
}

export { t };
