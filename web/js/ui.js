// What every section shares: the element lookup, status lines and the
// message for every answer the program can give instead of success, busy
// buttons, the saving controls held back while nothing can be saved, rows
// made from the page's templates and the dialogs.
import { read } from './api.js';
import { messageKey, mayRetry, SESSION_ENDED } from './codes.js';
import { hasText, isolated, ready, showText, t, translate } from './i18n.js';

export const $ = (id) => document.getElementById(id);

// Events by which one section tells the others.
export const NEEDS_RESTART = 'needs-restart'; // detail: what is waiting
export const RESCAN_WANTED = 'rescan-wanted';
export const SCAN_STATE = 'scan-state'; // detail: true while a scan runs
export const NOT_WRITTEN = 'not-written'; // a change could not be written
export const RESTORED = 'restored'; // earlier settings were put back

export function announce(name, detail) {
  document.dispatchEvent(new CustomEvent(name, { detail }));
}

// Shows `text` in a section's status line (a live region); `kind` is
// 'done', 'error' or '' for plain progress. What was offered beside the
// last text goes with it.
export function say(status, text, kind = '') {
  showText(status, text);
  status.dataset.kind = kind;
  status.offer?.remove();
  status.offer = null;
}

export function messageFor(answer) {
  const key = messageKey(answer);
  return key && hasText(key) ? t(key) : t('error.other', { code: String(answer.code) });
}

// Puts `element`, something offered beside the text of `status`, after it
// until the status says something else; hands it back.
export function offer(status, element) {
  status.after(element);
  status.offer = element;
  return element;
}

// Says why `answer` failed. With `retry`, a failure that another try may
// get past offers one beside the message, and `kept` adds that what the
// person entered stays as it is, not saved. An ended session is said once,
// in the banner on top.
export function sayFailure(status, answer, { retry, kept = false } = {}) {
  if (answer.code === SESSION_ENDED) {
    say(status, '');
    return;
  }
  say(status, messageFor(answer), 'error');
  const again = retry && mayRetry(answer.code);
  if (!again && !kept) return;
  const note = offer(status, row('not-saved'));
  note.querySelector('span').hidden = !kept;
  const button = note.querySelector('button');
  button.hidden = !again;
  button.onclick = () => {
    say(status, '');
    retry();
  };
}

// A status that no longer holds once the person edits `form` again.
export function clearOnInput(form, status) {
  form.oninput = () => say(status, '');
}

// Runs `work` while `button` shows it is busy; a second press meanwhile is
// ignored. The button stays focusable, so keyboard users keep their place.
export async function whileBusy(button, work) {
  if (button.ariaDisabled === 'true' || button.disabled) return;
  button.ariaDisabled = 'true';
  try {
    await work();
  } finally {
    button.ariaDisabled = null;
  }
}

// The controls that save (marked data-saves), held back while the
// settings cannot be written; rows made later follow.
let holding = false;
let ended = false;
document.addEventListener('session-ended', () => {
  ended = true;
});

export function holdSaving(hold) {
  holding = hold;
  for (const control of document.querySelectorAll('[data-saves]')) control.disabled = hold || ended;
}

// Reads `act` and, once the page has its texts, hands its data and the
// revision it comes from to `show`, or says why it could not. True when it
// was shown.
export async function readAndShow(act, status, show) {
  const [answer] = await Promise.all([read(act), ready]);
  if (answer.ok) show(answer.data, answer.tag);
  else sayFailure(status, answer);
  return answer.ok;
}

export function row(id) {
  const item = $(id).content.firstElementChild.cloneNode(true);
  translate(item);
  for (const control of item.querySelectorAll('[data-saves]')) control.disabled = holding || ended;
  return item;
}

export function fillList(list, items, emptyText) {
  if (items.length === 0) {
    items = [row('empty-row')];
    items[0].textContent = emptyText;
  }
  list.replaceChildren(...items);
}

// Opens `dialog` as a modal; resolves to its return value once it closes
// ('' when it was cancelled).
export function showDialog(dialog) {
  dialog.returnValue = '';
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.onclose = () => resolve(dialog.returnValue);
  });
}

// Asks the question of the confirmation dialog (`danger` when what it asks
// cannot be undone; `no` names the other answer, Cancel unless given):
// 'yes', 'no', or '' when the person closed it without answering.
export function ask({ title, text, yes, no = t('common.cancel'), danger = false }) {
  showText($('confirm-title'), title);
  showText($('confirm-text'), text);
  showText($('confirm-yes'), yes);
  showText($('confirm-no'), no);
  $('confirm-yes').className = danger ? 'destructive' : 'primary';
  return showDialog($('confirm'));
}

// True when the person said yes to `question` (as for ask).
export async function confirmed(question) {
  return (await ask(question)) === 'yes';
}

// Runs `work` while `button` is busy, once the person has said yes to the
// question; focus goes back to the button either way, if it is still on
// the page and can take it.
export async function afterConfirming(button, question, work) {
  if (await confirmed(question)) await whileBusy(button, work);
  if (button.isConnected && !button.hidden) button.focus();
}

export { isolated, t };
