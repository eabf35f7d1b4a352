// Recent changes: the configuration's history, newest first, each change
// in words from the configuration before it and after it, and the way back
// to the settings before any of them ("Undo" on the newest). A restore is a
// change of its own, so it can be undone too; afterwards every section
// shows what the NAS holds, and the restart bar what waits for a restart.
import { change, read } from './api.js';
import { CHANGED } from './codes.js';
import { formatMoment, formatsKnown } from './format.js';
import { listOf, ready } from './i18n.js';
import {
  $, announce, confirmed, fillList, isolated, NEEDS_RESTART, offer, RESTORED, row, say, sayFailure, t, whileBusy,
} from './ui.js';

const PAGE_SIZE = 5; // as index.html preloads it
const UNDO_MS = 10000; // how long a saved change offers its undo
// The settings of Advanced by the name they have here, with their labels.
const ADVANCED = { language: 'advanced.language', renderer: 'advanced.forceDefault', interface: 'advanced.interface' };

let limit = PAGE_SIZE;
let total = 0;
let changes = []; // as `history` lists them: { id, time, what }
let tag = null; // the revision of the configuration the newest change left
let listed; // settles once the list shows what the NAS holds
const details = new Map(); // id: the answer of history&id, asked once

function detailsOf(id) {
  if (!details.has(id)) {
    details.set(id, read('history', { id }).then((answer) => {
      if (!answer.ok) details.delete(id);
      return answer;
    }));
  }
  return details.get(id);
}

// A configuration as history&id gives it, as one map of facts: each
// setting, each folder by its name (its path) and each blocked address.
function facts(conf) {
  const map = new Map([['name', conf.name], ['language', conf.language],
    ['renderer', conf.renderer_force_default], ['interface', conf.now_interface ?? conf.interface]]);
  for (const { name, path } of conf.folders || []) map.set(`folder:${name}`, path);
  for (const ip of conf.blocked || []) map.set(`ip:${ip}`, true);
  return map;
}

// The change from configuration `before` to `after`, in lines of words,
// and what of it waits for a restart (as the restart bar names it).
function describe(before, after) {
  const [was, is] = [facts(before), facts(after)];
  const differ = [...new Set([...was.keys(), ...is.keys()])].filter((key) => was.get(key) !== is.get(key));
  // The folders or addresses that differ, without their prefix: those of
  // `was` alone, of `is` alone, or of both.
  const only = (prefix, inWas, inIs) => differ
    .filter((key) => key.startsWith(prefix) && was.has(key) === inWas && is.has(key) === inIs)
    .map((key) => key.slice(prefix.length));
  const lines = [];
  const restart = new Set();
  if (differ.includes('name')) {
    lines.push(t('history.name', { from: isolated(was.get('name')), to: isolated(is.get('name')) }));
    restart.add('name');
  }
  const advanced = Object.keys(ADVANCED).filter((key) => differ.includes(key));
  if (advanced.length) {
    lines.push(t('history.advanced', { list: listOf(advanced.map((key) => t(ADVANCED[key]))) }));
    restart.add('advanced');
  }
  const added = only('folder:', false, true);
  for (const name of only('folder:', true, false)) {
    // A folder whose path another name took was renamed.
    const renamed = added.find((other) => is.get(`folder:${other}`) === was.get(`folder:${name}`));
    if (renamed) added.splice(added.indexOf(renamed), 1);
    lines.push(renamed ? t('history.folderRenamed', { from: isolated(name), to: isolated(renamed) })
      : t('history.folderRemoved', { name: isolated(name) }));
  }
  for (const name of added) {
    lines.push(t('history.folderAdded', { name: isolated(name), path: isolated(is.get(`folder:${name}`)) }));
  }
  for (const name of only('folder:', true, true)) {
    lines.push(t('history.folderMoved', { name: isolated(name), path: isolated(is.get(`folder:${name}`)) }));
  }
  for (const [key, inWas] of [['history.blocked', false], ['history.unblocked', true]]) {
    const addresses = only('ip:', inWas, !inWas);
    if (addresses.length) lines.push(t(key, { list: listOf(addresses.map(isolated)) }));
  }
  if (differ.some((key) => key.startsWith('ip:'))) restart.add('devices');
  return { lines: lines.length ? lines : [t('history.nothing')], restart };
}

function changeItem(entry, i) {
  const item = row('change-row');
  const when = formatMoment(entry.time);
  const title = item.querySelector('.item-title');
  title.textContent = when;
  title.id = `change-${entry.id}`;
  const detail = item.querySelector('.item-detail');
  detail.textContent = '…';
  detailsOf(entry.id).then((answer) => {
    const { data } = answer;
    const { lines } = answer.ok ? describe(data.before, data.after) : { lines: [t('history.unknown')] };
    if (entry.what.includes('restore')) lines.unshift(t('history.wasRestore'));
    detail.textContent = lines.join('\n');
  });
  const button = item.querySelector('button');
  button.textContent = t(i ? 'history.restore' : 'history.undo');
  // Named by what it says and the time of its change.
  button.id = `restore-${entry.id}`;
  button.setAttribute('aria-labelledby', `${button.id} ${title.id}`);
  button.onclick = () => whileBusy(button, async () => {
    await restore(entry.id, tag, $('history-status'), {
      title: t(i ? 'history.restoreTitle' : 'history.undoTitle', { time: isolated(when) }),
      yes: t(i ? 'history.restoreYes' : 'history.undo'),
    });
    // A restore draws the list again.
    if (!button.isConnected) $('history-title').focus();
  });
  return item;
}

// Shows the newest `limit` changes, as the NAS holds them now. False when
// the NAS did not answer.
async function reload() {
  const [answer] = await Promise.all([read('history', { page: 1, limit }), ready, formatsKnown]);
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

// Asks `question` ({ title, yes }), naming what a restore of change `id`
// changes in the settings that the newest change left.
async function agreed(id, question) {
  const [target, now] = await Promise.all([detailsOf(id), detailsOf(changes[0].id)]);
  const lines = target.ok && now.ok ? describe(now.data.after, target.data.before).lines : [t('history.unknown')];
  return confirmed({ ...question, text: [t('history.willChange'), ...lines].join('\n') });
}

// Puts the settings from before change `id` back, chosen from the
// configuration `revision`, once the owner has agreed to `question` when
// one is given. When another window has changed the settings since, the
// owner is told what a restore changes now, and chooses. Says the outcome
// in `status`; true when the settings were restored.
async function restore(id, revision, status, question) {
  let answer;
  for (;;) {
    if (question && !(await agreed(id, question))) break;
    say(status, t('history.restoring'));
    answer = await change('restore', { id }, 'restore', revision);
    if (answer.code !== CHANGED || !(await reload())) break;
    revision = tag;
    question = { title: t('history.changedTitle'), yes: t('history.restoreAnyway') };
  }
  if (!answer?.ok) {
    if (answer) sayFailure(status, answer);
    return false;
  }
  announce(RESTORED);
  const newest = await reload() && await detailsOf(changes[0].id);
  if (newest?.ok) {
    for (const kind of describe(newest.data.before, newest.data.after).restart) announce(NEEDS_RESTART, kind);
  }
  say(status, t('history.restored'), 'done');
  return true;
}

// After a change saved as `revision`, the list shows it and `status`
// offers its undo for a while (as long as it has focus).
export function offerUndo(status, revision) {
  listed = reload();
  const note = offer(status, row('undo'));
  const button = note.firstElementChild;
  button.onclick = () => whileBusy(button, async () => {
    const id = await listed && changes[0]?.id;
    const heading = status.closest('section').querySelector('h2');
    if (id && await restore(id, revision, status)) heading.focus();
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
  listed = reload();
  await listed;
}
