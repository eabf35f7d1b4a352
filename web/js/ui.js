// What every section shares: the element lookup, status lines and the
// message for every answer the program can give instead of success, busy
// buttons, rows made from the page's templates and the dialogs.
import { change, read } from './api.js';
import { messageKey, SESSION_ENDED } from './codes.js';
import { hasText, isolated, ready, t, translate } from './i18n.js';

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

// What `answer` says to the owner (codes.js); a code the page does not
// know is named.
export function messageFor(answer) {
  const key = messageKey(answer);
  return key && hasText(key) ? t(key) : t('error.other', { code: String(answer.code) });
}

// An ended session is said once, in the banner on top.
export function sayFailure(status, answer) {
  if (answer.code === SESSION_ENDED) say(status, '');
  else say(status, messageFor(answer), 'error');
}

// A status that no longer holds once the person edits `form` again.
export function clearOnInput(form, status) {
  form.oninput = () => say(status, '');
}

// Runs `work` while `button` shows it is busy; a second press meanwhile is
// ignored. The button stays focusable, so keyboard users keep their place.
export async function whileBusy(button, work) {
  if (button.ariaDisabled === 'true') return;
  button.ariaDisabled = 'true';
  try {
    await work();
  } finally {
    button.ariaDisabled = null;
  }
}

// Saves `params` with `set` while `button` is busy, then shows what the NAS
// holds with `reread(status)` (true when shown); on a refusal `undo()`
// first shows the last values read. When both went well, says `done` and
// announces that `kind` waits for a restart. `kind` also names the change
// for its messages.
export function saveSettings(button, status, params, { undo, reread, done, kind }) {
  return whileBusy(button, async () => {
    say(status, t('common.saving'));
    const answer = await change('set', params, `set:${kind}`);
    if (!answer.ok) undo();
    const shown = await reread(status);
    if (!answer.ok) {
      sayFailure(status, answer);
    } else if (shown) {
      say(status, done, 'done');
      announce(NEEDS_RESTART, kind);
    }
  });
}

// Reads `act` and, once the page has its texts, hands its data to `show`,
// or says why it could not. True when it was shown.
export async function readAndShow(act, status, show) {
  const [answer] = await Promise.all([read(act), ready]);
  if (answer.ok) show(answer.data);
  else sayFailure(status, answer);
  return answer.ok;
}

export function row(id) {
  const item = $(id).content.firstElementChild.cloneNode(true);
  translate(item);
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

// Runs `work` while `button` is busy, once the person has said yes to the
// question (`danger` when what it asks cannot be undone); focus goes back
// to the button either way, if it is still on the page and can take it.
export async function afterConfirming(button, { title, text, yes, danger = false }, work) {
  $('confirm-title').textContent = title;
  $('confirm-text').textContent = text;
  $('confirm-yes').textContent = yes;
  $('confirm-yes').className = danger ? 'destructive' : 'primary';
  if ((await showDialog($('confirm'))) === 'yes') await whileBusy(button, work);
  if (button.isConnected && !button.hidden) button.focus();
}

export { isolated, t };
