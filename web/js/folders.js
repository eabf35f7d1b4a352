// Shared folders: the paged list, add, change (name or path) and delete,
// with the NAS asked whether a name is in use while it is typed, and
// whether a path names a folder and is in use once it is typed or picked.
import { change, read } from './api.js';
import { language, ready } from './i18n.js';
import { messageFor } from './messages.js';
import { pickFolder } from './picker.js';
import {
  $, afterConfirming, announce, clearOnInput, emptyRow, RESCAN_WANTED, row, say, sayFailure, SCAN_STATE, t,
  whileBusy,
} from './ui.js';

const PAGE_SIZE = 5;
const CHECK_DELAY_MS = 300;
const PATH_REFUSED = { 5302: 'folders.pathRefused' };
const NO_FOLDER = 5404;
const PATH_EXAMPLE = '/Music';

let page = 1;
let total = 0;
let shown = [];
let editing = null; // the folder being changed: { name, path }

// The path as the NAS stores it: one leading slash, no doubled or
// trailing slashes.
function tidyPath(text) {
  const path = `/${text.trim()}`.replace(/\/{2,}/g, '/');
  return path.length > 1 ? path.replace(/\/$/, '') : path;
}

// One check of a field: `test(value)` asks the NAS and resolves to
// [ok, message]. It runs a moment after the last key press, or with `live`
// false once the field is left; `result()` waits for the answer about the
// value as it is, asking only if that has not been asked yet.
function fieldCheck(input, output, test, unchanged, live = true) {
  let timer = null;
  let latest;
  let asked;
  const value = () => (input === $('folder-path') ? tidyPath(input.value) : input.value);
  const ask = () => {
    if (asked === value()) return latest;
    const ticket = asked = value();
    latest = test(ticket).then(([ok, message]) => {
      if (ticket !== asked) return latest;
      output.textContent = message;
      output.dataset.kind = ok ? 'done' : 'error';
      input.setAttribute('aria-invalid', String(!ok));
      return ok;
    });
    return latest;
  };
  const skip = () => input.value.trim() === '' || unchanged(value());
  const clear = () => {
    clearTimeout(timer);
    asked = undefined;
    latest = Promise.resolve(true);
    output.textContent = '';
    input.removeAttribute('aria-invalid');
  };
  input.addEventListener('input', () => {
    clear();
    if (live && !skip()) timer = setTimeout(ask, CHECK_DELAY_MS);
  });
  input.addEventListener('change', () => live || skip() || ask());
  return {
    clear,
    // True when the value may be sent: unchanged, or found good by the NAS.
    result() {
      clearTimeout(timer);
      return unchanged(value()) ? Promise.resolve(true) : ask();
    },
  };
}

const nameTest = (value) => read('checkname', { value })
  .then((answer) => [answer.ok, answer.ok ? t('folders.nameFree') : messageFor(answer)]);

// A path must name a folder on the NAS that no other shared folder uses.
async function pathTest(value) {
  const found = await read('browse', { value });
  if (found.code === NO_FOLDER) {
    const shares = await read('browse', { value: '/' });
    const names = shares.ok ? shares.data.folders.map((name) => `/${name}`) : [];
    const list = new Intl.ListFormat(language(), { type: 'disjunction' }).format(names);
    return [false, t('folders.pathMissing', { path: value }) + (names.length ? ` ${t('folders.pathStarts', { list })}` : '')];
  }
  if (!found.ok) return [false, messageFor(found, PATH_REFUSED)];
  const free = await read('checkpath', { value });
  return [free.ok, free.ok ? t('folders.pathFree') : messageFor(free)];
}

// A value put into a field as if typed.
function fill(input, value) {
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

async function browse() {
  const path = await pickFolder(tidyPath($('folder-path').value));
  if (path === null) {
    $('folder-browse').focus();
    return;
  }
  fill($('folder-path'), path);
  if ($('folder-name').value.trim() === '') fill($('folder-name'), path.split('/').pop());
  $('folder-path').focus();
  checks.path.result();
}

let checks;

function folderItem(folder) {
  const item = row('folder-row');
  item.querySelector('.item-title').textContent = folder.name;
  item.querySelector('.item-detail').textContent = folder.path;
  const edit = item.querySelector('.edit');
  edit.setAttribute('aria-label', t('folders.changeNamed', { name: folder.name }));
  edit.dataset.folder = folder.name;
  edit.addEventListener('click', () => beginEdit(folder));
  const remove = item.querySelector('.remove');
  remove.setAttribute('aria-label', t('folders.deleteNamed', { name: folder.name }));
  remove.addEventListener('click', () => deleteFolder(folder, remove));
  if (total === 1) {
    // The NAS keeps at least one folder: say so where the button is.
    remove.setAttribute('aria-disabled', 'true');
    remove.setAttribute('aria-describedby', 'folder-last-one');
    item.querySelector('.last-one').hidden = false;
  }
  return item;
}

function showPage(data) {
  total = data.total;
  shown = data.folder;
  const list = $('folder-list');
  list.replaceChildren(...shown.map(folderItem));
  if (shown.length === 0) list.append(emptyRow(t('folders.none')));
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  $('folder-pager').hidden = pages === 1;
  $('folder-page').textContent = t('folders.page', { page, pages });
  $('folder-previous').setAttribute('aria-disabled', String(page <= 1));
  $('folder-next').setAttribute('aria-disabled', String(page >= pages));
  $('folder-count').textContent = t('folders.count', { count: total });
}

// Shows page `wanted` (or the last page when it lies past the end), as
// the NAS holds it now. False when the NAS did not answer.
async function loadPage(wanted) {
  const [answer] = await Promise.all([read('getsharefolder', { page: wanted, limit: PAGE_SIZE }), ready]);
  if (!answer.ok) {
    sayFailure($('folders-status'), answer);
    return false;
  }
  const last = Math.max(1, Math.ceil(answer.data.total / PAGE_SIZE));
  if (wanted > last) return loadPage(last);
  page = wanted;
  showPage(answer.data);
  return true;
}

function showForm(title, submit) {
  $('folder-form-title').textContent = title;
  $('folder-submit').textContent = submit;
}

function resetForm() {
  editing = null;
  $('folder-form').reset();
  showForm(t('folders.addTitle'), t('folders.add'));
  $('folder-cancel').hidden = true;
  checks.name.clear();
  checks.path.clear();
}

// Focus back on the row of the folder named `name`, or else on the list.
function focusRow(name) {
  const button = [...$('folder-list').querySelectorAll('.edit')].find((b) => b.dataset.folder === name);
  (button || $('folders-title')).focus();
}

function beginEdit(folder) {
  resetForm();
  editing = { name: folder.name, path: folder.path };
  showForm(t('folders.changeTitle', { name: folder.name }), t('common.saveChanges'));
  $('folder-cancel').hidden = false;
  $('folder-name').value = folder.name;
  $('folder-path').value = folder.path;
  $('folder-name').focus();
}

function cancelEdit() {
  const name = editing?.name;
  resetForm();
  say($('folders-status'), '');
  focusRow(name);
}

async function submitFolder(event) {
  event.preventDefault();
  const status = $('folders-status');
  const name = $('folder-name').value;
  const path = tidyPath($('folder-path').value);
  if (name.trim() === '' || $('folder-path').value.trim() === '') {
    say(status, t('folders.bothMissing'), 'error');
    (name.trim() === '' ? $('folder-name') : $('folder-path')).focus();
    return;
  }
  await whileBusy($('folder-submit'), async () => {
    say(status, t('folders.checking'));
    const [nameFree, pathFree] = await Promise.all([checks.name.result(), checks.path.result()]);
    if (!nameFree || !pathFree) {
      say(status, t('folders.notSaved'), 'error');
      (nameFree ? $('folder-path') : $('folder-name')).focus();
      return;
    }
    const params = editing === null
      ? { addfoldername: name, addfolderpath: path }
      : {
        oldfoldername: editing.name,
        newfoldername: name !== editing.name ? name : undefined,
        newfolderpath: path !== editing.path ? path : undefined,
      };
    if (editing !== null && params.newfoldername === undefined && params.newfolderpath === undefined) {
      say(status, t('folders.unchanged'));
      return;
    }
    say(status, t('common.saving'));
    const answer = await change('set', params);
    // The list always shows what the NAS holds afterwards.
    const wanted = editing === null && answer.ok ? Math.ceil((total + 1) / PAGE_SIZE) : page;
    const loaded = await loadPage(wanted);
    if (!answer.ok) {
      sayFailure(status, answer, PATH_REFUSED);
      return;
    }
    if (!loaded) return;
    const saved = shown.some((folder) => folder.name === name && folder.path === path);
    say(status, saved ? t('folders.saved', { name, path }) : t('folders.keptAsWas'), saved ? 'done' : 'error');
    if (!saved) return;
    $('folders-rescan').hidden = false;
    const added = editing === null;
    resetForm();
    if (added) $('folder-name').focus();
    else focusRow(name);
  });
}

async function deleteFolder(folder, button) {
  const status = $('folders-status');
  if (button.getAttribute('aria-disabled') === 'true') return;
  await afterConfirming(button, {
    title: t('folders.deleteTitle', { name: folder.name }),
    text: t('folders.deleteText', { path: folder.path }),
    yes: t('folders.deleteYes'),
    danger: true,
  }, async () => {
    say(status, t('folders.deleting', { name: folder.name }));
    const answer = await change('set', { delfolder: folder.name });
    const loaded = await loadPage(page);
    if (!answer.ok) {
      sayFailure(status, answer);
    } else if (loaded) {
      say(status, t('folders.deleted', { name: folder.name }), 'done');
      $('folders-rescan').hidden = false;
    }
    // The button went with the list it stood in.
    $('folders-title').focus();
  });
}

function turnPage(step) {
  return async (event) => {
    if (event.currentTarget.getAttribute('aria-disabled') === 'true') return;
    say($('folders-status'), '');
    await loadPage(page + step);
  };
}

export async function start() {
  const loaded = loadPage(1);
  checks = {
    name: fieldCheck($('folder-name'), $('folder-name-check'), nameTest,
      (value) => editing !== null && value === editing.name),
    path: fieldCheck($('folder-path'), $('folder-path-check'), pathTest,
      (value) => editing !== null && value === editing.path, false),
  };
  $('folder-browse').addEventListener('click', browse);
  $('folder-form').addEventListener('submit', submitFolder);
  $('folder-form').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && editing !== null) {
      event.preventDefault();
      cancelEdit();
    }
  });
  clearOnInput($('folder-form'), $('folders-status'));
  $('folder-cancel').addEventListener('click', cancelEdit);
  $('folder-previous').addEventListener('click', turnPage(-1));
  $('folder-next').addEventListener('click', turnPage(1));
  $('rescan-now').addEventListener('click', () => announce(RESCAN_WANTED));
  document.addEventListener(SCAN_STATE, (event) => {
    if (!event.detail || $('folders-rescan').hidden) return;
    const offered = document.activeElement === $('rescan-now');
    $('folders-rescan').hidden = true;
    say($('folders-status'), t('folders.rescanStarted'));
    if (offered) $('folders-title').focus();
  });
  await ready;
  if (editing === null) resetForm();
  $('folder-path-hint').textContent = t('folders.pathHint', { example: PATH_EXAMPLE });
  await loaded;
}
