// Saving the owner's changes. Every change of the settings leaves through
// sendSettings() and carries only what the owner changed, so that what
// another window changed meanwhile stays. A save that fails keeps what the
// person entered and says that it is not saved; while any section holds
// something not saved, leaving the page or switching its language asks
// first.
import { change } from './api.js';
import { FILES } from './codes.js';
import { chooseLanguage, language } from './i18n.js';
import { $, announce, confirmed, NEEDS_RESTART, NOT_WRITTEN, say, sayFailure, t, whileBusy } from './ui.js';

// `what` names the change for its messages: name, advanced, devices,
// folder or delete.
export async function sendSettings(what, params) {
  const answer = await change('set', params, `set:${what}`);
  if (answer.code === FILES) announce(NOT_WRITTEN);
  return answer;
}

// Presses `button` as the person would have.
export function press(button) {
  button.focus();
  button.click();
}

// Saves `params` while `button` is busy, then shows what the NAS holds with
// `reread(status)` (true when shown), says `done` and announces that
// `restart` waits for a restart. A failure leaves every field as the person
// left it and offers to press `button` again.
export function saveChanges(button, status, what, params, { reread, done, restart }) {
  return whileBusy(button, async () => {
    say(status, t('common.saving'));
    const answer = await sendSettings(what, params);
    if (!answer.ok) {
      sayFailure(status, answer, { kept: true, retry: () => press(button) });
    } else if (await reread(status)) {
      say(status, done, 'done');
      announce(NEEDS_RESTART, restart);
    }
  });
}

const holders = [];
let leaving = false;

// `unsaved()` names what a section holds that the NAS does not, or gives ''.
export function holdsUnsaved(unsaved) {
  holders.push(unsaved);
}

const unsavedNow = () => holders.map((unsaved) => unsaved()).filter(Boolean);

async function switchLanguage(menu) {
  const wanted = menu.value;
  const unsaved = unsavedNow();
  if (unsaved.length > 0) {
    menu.value = language();
    const list = new Intl.ListFormat(language(), { type: 'conjunction' }).format(unsaved);
    const question = { title: t('page.switchTitle'), text: t('page.switchText', { list }), yes: t('page.switchYes') };
    if (!(await confirmed({ ...question, danger: true }))) {
      menu.focus();
      return;
    }
  }
  leaving = true;
  chooseLanguage(wanted);
}

export function start() {
  window.addEventListener('beforeunload', (event) => {
    if (!leaving && unsavedNow().length > 0) event.preventDefault();
  });
  $('page-language').onchange = (event) => switchLanguage(event.currentTarget);
}
