// Recent changes: the configuration's history, newest first, each change
// in words from the configuration before it and after it. Undo takes back
// that one change and keeps every later one (`revert`); "Go back to these
// settings" puts the whole configuration back as a change left it, and so
// takes every later change back too (`restore`). Both are changes of their
// own that can be undone; afterwards every section shows what the NAS
// holds, and the restart bar what waits for a restart.
import { words as settingWords } from './advanced.js';
import { change, read } from './api.js';
import { CHANGED, CHANGED_AGAIN, NO_SUCH_CHANGE } from './codes.js';
import { formatMoment, formatsKnown } from './format.js';
import { listOf, ready } from './i18n.js';
import { deviceAt, devicesKnown } from './renderers.js';
import {
  $, announce, confirmed, fillList, isolated, NEEDS_RESTART, offer, RESTORED, row, say, sayFailure, t, whileBusy,
} from './ui.js';

const PAGE_SIZE = 5; // as index.html preloads it
const UNDO_MS = 10000; // how long a saved change offers its undo

let limit = PAGE_SIZE;
let total = 0;
let changes = []; // as `history` lists them: { id, time, what, of }
let tag = null; // the revision of the configuration the newest change left
const details = new Map(); // id: the answer of history&id, asked once

// A change no longer kept stays so; any other failure is asked again.
function detailsOf(id) {
  if (!details.has(id)) {
    details.set(id, read('history', { id }).then((answer) => {
      if (!answer.ok && answer.code !== NO_SUCH_CHANGE) details.delete(id);
      return answer;
    }));
  }
  return details.get(id);
}

const when = (seconds) => formatMoment(seconds, true);
const bullet = (text) => `• ${text}`;

// A configuration as history&id gives it, as one map of facts: each
// setting, each folder by its name (its path) and each blocked address.
function facts(conf) {
  const map = new Map([['name', conf.name], ['language', conf.language],
    ['renderer', conf.renderer_force_default], ['interface', conf.now_interface]]);
  for (const { name, path } of conf.folders || []) map.set(`folder:${name}`, path);
  for (const ip of conf.blocked || []) map.set(`ip:${ip}`, true);
  return map;
}

// What differs from configuration `was` to `is`: `items`, [kind, params]
// for each setting, folder and set of addresses (the words of each kind
// say it); `facts`, the keys of the facts that differ; `restart`, what of
// it waits for a restart, as the restart bar names it.
function differences(was, is) {
  const [from, to] = [facts(was), facts(is)];
  const differ = [...new Set([...from.keys(), ...to.keys()])].filter((key) => from.get(key) !== to.get(key));
  // The folders or addresses that differ, without their prefix: those of
  // `from` alone, of `to` alone, or of both.
  const only = (prefix, inFrom, inTo) => differ
    .filter((key) => key.startsWith(prefix) && from.has(key) === inFrom && to.has(key) === inTo)
    .map((key) => key.slice(prefix.length));
  const items = [];
  const restart = new Set();
  if (differ.includes('name')) {
    items.push(['name', { from: isolated(from.get('name')), to: isolated(to.get('name')) }]);
    restart.add('name');
  }
  for (const key of ['language', 'interface'].filter((setting) => differ.includes(setting))) {
    items.push([key, { from: settingWords(key, from.get(key)), to: settingWords(key, to.get(key)) }]);
  }
  if (differ.includes('renderer')) items.push([to.get('renderer') === 'true' ? 'rendererOn' : 'rendererOff', {}]);
  if (['language', 'interface', 'renderer'].some((key) => differ.includes(key))) restart.add('advanced');
  const path = (map, name) => isolated(map.get(`folder:${name}`));
  const added = only('folder:', false, true);
  for (const name of only('folder:', true, false)) {
    // A folder whose path another name took was renamed.
    const renamed = added.find((other) => to.get(`folder:${other}`) === from.get(`folder:${name}`));
    if (renamed) added.splice(added.indexOf(renamed), 1);
    items.push(renamed ? ['folderRenamed', { from: isolated(name), to: isolated(renamed) }]
      : ['folderRemoved', { name: isolated(name) }]);
  }
  for (const name of added) items.push(['folderAdded', { name: isolated(name), path: path(to, name) }]);
  for (const name of only('folder:', true, true)) {
    items.push(['folderMoved', { name: isolated(name), from: path(from, name), to: path(to, name) }]);
  }
  for (const [kind, inFrom] of [['blocked', false], ['unblocked', true]]) {
    const addresses = only('ip:', inFrom, !inFrom);
    if (addresses.length) items.push([kind, { list: listOf(addresses.map(deviceAt)), count: addresses.length }]);
  }
  if (differ.some((key) => key.startsWith('ip:'))) restart.add('devices');
  return { items, facts: differ, restart };
}

// The lines that say a difference: as done ('past'), as what a change
// back will do ('back'), or as what going back over later changes will do
// ('later'), where a folder to remove came with one of those.
function wording({ items }, tense) {
  if (items.length === 0) return [t(tense === 'past' ? 'history.nothing' : 'history.nothingBack')];
  const key = (kind) => {
    if (tense === 'past') return `history.${kind}`;
    return tense === 'later' && kind === 'folderRemoved' ? 'history.folderLaterRemoved' : `history.${kind}Back`;
  };
  return items.map(([kind, params]) => t(key(kind), params));
}

// What change `entry` did, as its row says it: for an undo or a going
// back, first the change it took back.
async function described(entry) {
  const answer = await detailsOf(entry.id);
  const lines = answer.ok ? wording(differences(answer.data.before, answer.data.after), 'past')
    : [t('history.unknown')];
  const kind = ['revert', 'restore'].find((word) => entry.what.includes(word));
  if (kind) {
    const taken = entry.of && await detailsOf(entry.of);
    lines.unshift(taken?.ok ? t(`history.${kind}Of`, { time: when(taken.data.time) }) : t(`history.${kind}OfGone`));
  }
  return lines;
}

// Change `entry` in one line of a list: its time and its words.
async function summary(entry) {
  return bullet(t('history.changeLine', { time: when(entry.time), change: (await described(entry)).join(' ') }));
}

// The changes listed that are newer than change `id`, newest first.
const laterThan = (id) => changes.slice(0, Math.max(0, changes.findIndex((entry) => entry.id === id)));

function changeItem(entry, i) {
  const item = row('change-row');
  const time = item.querySelector('time');
  time.textContent = when(entry.time);
  time.dateTime = new Date(entry.time * 1000).toISOString();
  time.id = `change-${entry.id}-time`;
  const detail = item.querySelector('.item-detail');
  detail.id = `change-${entry.id}-words`;
  detail.textContent = '…';
  described(entry).then((lines) => {
    detail.textContent = lines.join('\n');
  });
  const [undoButton, backButton] = item.querySelectorAll('button');
  // Each named by what it says, the change's words and its time.
  for (const [button, id] of [[undoButton, `undo-${entry.id}`], [backButton, `back-${entry.id}`]]) {
    button.id = id;
    button.setAttribute('aria-labelledby', `${id} ${detail.id} ${time.id}`);
  }
  const status = $('history-status');
  // A row's action draws the list again.
  const refocus = (button) => {
    if (!button.isConnected) $('history-title').focus();
  };
  undoButton.onclick = () => whileBusy(undoButton, async () => {
    const answer = await detailsOf(entry.id);
    const lines = answer.ok ? wording(differences(answer.data.after, answer.data.before), 'back')
      : [t('history.unknown')];
    const question = { title: t('history.undoTitle', { time: isolated(when(entry.time)) }), yes: t('history.undoYes') };
    if (await confirmed({ ...question, text: lines.join('\n') })) await undo(entry.id, status);
    refocus(undoButton);
  });
  // The settings as this change left them are those from before the next
  // one; the newest change left them as they are.
  const next = changes[i - 1];
  backButton.hidden = !next;
  backButton.onclick = () => whileBusy(backButton, async () => {
    await goBack(next.id, entry.id, status, {
      title: t('history.goBackTitle', { time: isolated(when(entry.time)) }),
      yes: t('history.goBackYes'),
    });
    refocus(backButton);
  });
  return item;
}

// Shows the newest `limit` changes, as the NAS holds them now. False when
// the NAS did not answer.
async function reload() {
  const [answer] = await Promise.all([read('history', { page: 1, limit }), ready, formatsKnown, devicesKnown]);
  if (!answer.ok) {
    sayFailure($('history-status'), answer);
    return false;
  }
  ({ total, changes } = answer.data);
  // The newest change left the configuration as it is now: once that is
  // another, it is asked again.
  if (answer.tag !== tag) details.delete(changes[0]?.id);
  tag = answer.tag;
  fillList($('change-list'), changes.map(changeItem), t('history.none'));
  $('history-more').hidden = changes.length >= total;
  return true;
}

// Lists the changes down to change `id` at least; false when the NAS no
// longer keeps it or did not answer.
async function listedDownTo(id) {
  for (;;) {
    if (!(await reload())) return false;
    if (changes.some((entry) => entry.id === id)) return true;
    if (changes.length >= total) return false;
    limit += PAGE_SIZE;
  }
}

// After a change, or a failure to make one, says so in `status`; `done`,
// the text key of success. True when it succeeded.
async function finish(answer, status, done) {
  if (!answer.ok) {
    sayFailure(status, answer);
    return false;
  }
  announce(RESTORED);
  const newest = await reload() && await detailsOf(changes[0].id);
  if (newest?.ok) {
    for (const kind of differences(newest.data.before, newest.data.after).restart) announce(NEEDS_RESTART, kind);
  }
  say(status, t(done), 'done');
  return true;
}

// Puts back the settings from before change `id`, once the owner has
// agreed to `question` ({ title, yes, intro: the lines it starts with,
// named: the ids of the changes they name }), which names what changes and
// each change taken back with it: those later than change `since`. When
// another window has changed the settings since they were listed, the
// owner is asked again with what it changes now. Says the outcome in
// `status`; true when the settings went back.
async function goBack(id, since, status, question) {
  let revision = tag;
  for (;;) {
    const [target, now] = await Promise.all([detailsOf(id), detailsOf(changes[0].id)]);
    const lines = target.ok && now.ok ? wording(differences(now.data.after, target.data.before), 'later')
      : [t('history.unknown')];
    const taken = laterThan(since).filter((entry) => !question.named?.includes(entry.id));
    const text = [...question.intro ?? [], ...lines.map(bullet),
      ...taken.length ? ['', t('history.laterGo'), ...await Promise.all(taken.map(summary))] : []];
    if (!(await confirmed({ ...question, text: text.join('\n') }))) return false;
    say(status, t('history.goingBack'));
    const answer = await change('restore', { id }, 'restore', revision);
    if (answer.code !== CHANGED) return finish(answer, status, 'history.restored');
    if (!(await listedDownTo(since))) return finish(answer, status);
    revision = tag;
    question = { ...question, title: t('history.changedTitle'), yes: t('history.goBackAnyway') };
  }
}

// Takes back change `id` alone. When what it did was changed again since,
// says so and offers going back to the settings from before it, naming
// the later changes that touched the same. Says the outcome in `status`;
// true when the change was taken back.
async function undo(id, status) {
  say(status, t('history.undoing'));
  const answer = await change('revert', { id });
  if (answer.code !== CHANGED_AGAIN || !(await listedDownTo(id))) return finish(answer, status, 'history.undone');
  sayFailure(status, answer);
  // The later changes that touched what this one did (all of them when
  // that cannot be told).
  const touched = async (number) => {
    const them = await detailsOf(number);
    return them.ok ? differences(them.data.before, them.data.after).facts : [];
  };
  const later = laterThan(id);
  const [own, ...theirs] = await Promise.all([id, ...later.map((entry) => entry.id)].map(touched));
  const touching = later.filter((entry, i) => theirs[i].some((fact) => own.includes(fact)));
  const named = touching.length ? touching : later;
  return goBack(id, id, status, {
    title: t('history.changedAgainTitle'),
    yes: t('history.goBackYes'),
    intro: [t('history.changedAgainBy'), ...await Promise.all(named.map(summary)), '', t('history.goBackInstead')],
    named: named.map((entry) => entry.id),
  });
}

// After a change saved as entry `id` of the history, the list shows it and
// `status` offers its undo for a while (as long as it has focus).
export function offerUndo(status, id) {
  reload();
  if (!id) return;
  const note = offer(status, row('undo'));
  const button = note.firstElementChild;
  button.onclick = () => whileBusy(button, async () => {
    const heading = status.closest('section').querySelector('h2');
    if (await undo(id, status)) heading.focus();
  });
  const gone = () => {
    if (button.matches(':focus')) button.onblur = gone;
    else note.remove();
  };
  setTimeout(gone, UNDO_MS);
}

export async function start() {
  $('history-more').onclick = () => {
    limit += PAGE_SIZE;
    reload();
  };
  await reload();
}
