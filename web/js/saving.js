// Saving the owner's changes. Every change of the settings leaves through
// sendSettings(): it carries only what the owner changed, and names the
// revision of the configuration that the section showed, so that what
// another window saved meanwhile is never overwritten unseen. A save that
// fails keeps what the person entered and says that it is not saved; while
// any section holds something not saved, leaving the page or switching its
// language asks first.
import { change, read } from './api.js';
import { CHANGED, FILES } from './codes.js';
import { offerUndo } from './history.js';
import { chooseLanguage, language, listOf } from './i18n.js';
import {
  $, announce, ask, clearOnInput, confirmed, isolated, NEEDS_RESTART, NOT_WRITTEN, say, sayFailure, t, whileBusy,
} from './ui.js';

// The revisions this page made, each by the one it changed: a section whose
// revision another section has changed since still names what it showed,
// together with the revisions that only this page's own changes of other
// fields made of it.
const made = new Map();

// A change back to an earlier revision makes a loop: each is named once.
function lineage(tag) {
  const tags = [tag];
  for (let next = made.get(tag); next && !tags.includes(next); next = made.get(next)) tags.push(next);
  return tags;
}

// What a save says when the owner kept the other window's value of the
// fields named `labels`, and the rest of the change was saved when
// `others`. The text shows no number: its form tells one field from
// several.
function keptText(labels, others) {
  if (labels.length === 0) return null;
  const key = others ? 'conflict.theirsKeptSaved' : 'conflict.theirsKept';
  return t(key, { count: Math.min(labels.length, 2), list: listOf(labels) });
}

// Sends `edit`, a change of what a section showed (`what`: name,
// advanced, devices, folder or delete): `tag`, the revision it showed;
// `fields`, key: [shown, yours] for each field changed (undefined where a
// folder is not); `params(keys)`, those fields as `set` takes them;
// `reread()`, { ok, tag, values } with each field's value now; `label(key)`
// and `words(key, value)` for the owner (words: the value isolated). On a
// 412 the configuration is read again: what nobody else changed is sent
// again with the new revision, silently; for a field changed here and
// there too the owner chooses. The last answer has `kept`, what to say
// when the owner kept the other window's value of some fields, and `gone`
// when a folder is no longer there.
export async function sendSettings(what, edit) {
  let { tag } = edit;
  let keys = Object.keys(edit.fields);
  const theirs = [];
  const words = edit.words || ((key, value) => isolated(value));
  for (;;) {
    const tags = tag ? lineage(tag) : [];
    const answer = keys.length ? await change('set', edit.params(keys), `set:${what}`, tags.join(', ')) : { ok: true };
    if (answer.ok && answer.tag && tags.length) made.set(tags.at(-1), answer.tag);
    if (answer.code === FILES) announce(NOT_WRITTEN);
    if (answer.code !== CHANGED) return { ...answer, kept: keptText(theirs, keys.length > 0) };
    const now = await edit.reread();
    if (!now.ok) return now;
    const { values } = now;
    if (keys.some((key) => values[key] === undefined && edit.fields[key][0] !== undefined)) {
      return { ...answer, gone: true };
    }
    const clashes = keys.filter((key) => ![...edit.fields[key]].includes(values[key]));
    if (clashes.length > 0) {
      const choice = await ask({
        title: t('conflict.title'),
        text: clashes.map((key) => t('conflict.line', {
          field: edit.label(key), theirs: words(key, values[key]), mine: words(key, edit.fields[key][1]),
        })).join('\n'),
        yes: t('conflict.mine'),
        no: t('conflict.theirs'),
      });
      if (!choice) return answer;
      if (choice === 'no') {
        keys = keys.filter((key) => !clashes.includes(key));
        theirs.push(...clashes.map((key) => edit.label(key)));
      }
    }
    tag = now.tag;
    for (const key of keys) edit.fields[key][0] = values[key];
  }
}

// An edit's `reread`: `values(data)` of the answer of `act`.
export const rereadWith = (act, params, values) => async () => {
  const answer = await read(act, params);
  return answer.ok ? { ok: true, tag: answer.tag, values: values(answer.data) } : answer;
};

// Presses `button` as the person would have.
export function press(button) {
  button.focus();
  button.click();
}

// The form of a section that saves what the owner changed in it, by one
// press of `button`, and says in `status` how that went: a failure keeps
// what was entered, not saved, and offers to press again. `section`:
// `what`, the change as sendSettings and the restart bar name it;
// `shown()` and `mine()`, each field by key as the NAS gave it and as the
// form holds it; `tag()`, the revision shown; `values(data)`, each field
// in an answer of `act`; `reread(status)`, true once what the NAS holds
// shows; `done`, the text key of success; `label` and `words` as for
// sendSettings; optionally `params(keys, mine)`, the fields as `set` takes
// them, `check(mine)`, [text key, field] of a value it refuses, and
// `unchanged`, the text key for nothing changed.
export function savesForm(form, button, status, section) {
  const { what } = section;
  const changed = (shown, mine) => Object.keys(mine).filter((key) => mine[key] !== shown[key]);
  form.onsubmit = (event) => {
    event.preventDefault();
    const [shown, mine] = [section.shown(), section.mine()];
    const keys = changed(shown, mine);
    const [problem, field] = section.check?.(mine) || [];
    if (problem || keys.length === 0) {
      say(status, t(problem || section.unchanged || 'common.unchanged'), problem ? 'error' : '');
      field?.focus();
      return;
    }
    whileBusy(button, async () => {
      say(status, t('common.saving'));
      const answer = await sendSettings(what, {
        ...section,
        tag: section.tag(),
        fields: Object.fromEntries(keys.map((key) => [key, [shown[key], mine[key]]])),
        params: (sent) => (section.params || pick)(sent, mine),
        reread: rereadWith(section.act, {}, section.values),
      });
      if (!answer.ok) {
        sayFailure(status, answer, { kept: true, retry: () => press(button) });
      } else if (await section.reread(status)) {
        say(status, answer.kept || t(section.done), 'done');
        if (answer.data) announce(NEEDS_RESTART, what);
        offerUndo(status, answer.change);
      }
    });
  };
  clearOnInput(form, status);
  holdsUnsaved(() => changed(section.shown(), section.mine()).length > 0 && t(`restart.${what}`));
}

const pick = (keys, values) => Object.fromEntries(keys.map((key) => [key, values[key]]));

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
    const list = listOf(unsaved);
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
