// Shared folders: the paged list, add, change (name or path) and delete,
// with the NAS asked whether a name or path is in use while it is typed.
import { change, read } from './api.js';
import { messageFor } from './messages.js';
import { afterConfirming, make, say, sayFailure, whileBusy } from './ui.js';

const PAGE_SIZE = 5;
const CHECK_DELAY_MS = 300;
const PATH_REFUSED = {
  5302: 'The NAS did not accept this folder. A path starts with a shared folder of the NAS, such as /Music or /Music/Rock.',
};
const LAST_ONE = 'At least one shared folder must remain, so the last one cannot be deleted.';

const $ = (id) => document.getElementById(id);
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

// One live check of a field: asks the NAS (checkname or checkpath) a
// moment after the last key press; `result()` waits for the latest answer.
function liveCheck(input, output, act, unchanged) {
  let timer = null;
  let latest = Promise.resolve(true);
  let asked = 0;
  const ask = (value) => {
    const ticket = ++asked;
    latest = read(act, { value }).then((answer) => {
      if (ticket !== asked) return latest;
      output.textContent = answer.ok ? (act === 'checkname' ? 'This name is free.' : 'This path is free.')
        : messageFor(answer);
      output.dataset.kind = answer.ok ? 'done' : 'error';
      input.setAttribute('aria-invalid', String(!answer.ok));
      return answer.ok;
    });
    return latest;
  };
  const value = () => (act === 'checkpath' ? tidyPath(input.value) : input.value);
  const clear = () => {
    clearTimeout(timer);
    asked += 1;
    output.textContent = '';
    input.removeAttribute('aria-invalid');
    latest = Promise.resolve(true);
  };
  input.addEventListener('input', () => {
    clearTimeout(timer);
    if (input.value.trim() === '' || unchanged(value())) {
      clear();
      return;
    }
    timer = setTimeout(() => ask(value()), CHECK_DELAY_MS);
  });
  return {
    clear,
    // True when the value may be sent: unchanged, or free at the NAS.
    result() {
      clearTimeout(timer);
      if (unchanged(value())) return Promise.resolve(true);
      return ask(value());
    },
  };
}

const nameCheck = () => liveCheck($('folder-name'), $('folder-name-check'), 'checkname',
  (value) => editing !== null && value === editing.name);
const pathCheck = () => liveCheck($('folder-path'), $('folder-path-check'), 'checkpath',
  (value) => editing !== null && value === editing.path);
let checks;

function folderItem(folder) {
  const item = make('li');
  const text = make('div', '', { class: 'item-text' });
  text.append(make('span', folder.name, { class: 'item-title' }), make('span', folder.path, { class: 'item-detail' }));
  const actions = make('div', '', { class: 'item-actions' });
  const edit = make('button', 'Change', { type: 'button', class: 'quiet' });
  edit.append(make('span', ` ${folder.name}`, { class: 'visually-hidden' }));
  edit.addEventListener('click', () => beginEdit(folder));
  const remove = make('button', 'Delete', { type: 'button', class: 'quiet danger' });
  remove.append(make('span', ` ${folder.name}`, { class: 'visually-hidden' }));
  remove.addEventListener('click', () => deleteFolder(folder, remove));
  actions.append(edit, remove);
  item.append(text, actions);
  return item;
}

function showPage(data) {
  total = data.total;
  shown = data.folder;
  const list = $('folder-list');
  list.replaceChildren(...shown.map(folderItem));
  if (shown.length === 0) list.append(make('li', 'No shared folders yet.', { class: 'empty' }));
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  $('folder-pager').hidden = pages === 1;
  $('folder-page').textContent = `Page ${page} of ${pages}`;
  $('folder-previous').setAttribute('aria-disabled', String(page <= 1));
  $('folder-next').setAttribute('aria-disabled', String(page >= pages));
  $('folder-count').textContent = total === 1 ? '1 folder' : `${total} folders`;
}

// Shows page `wanted` (or the last page when it lies past the end), as
// the NAS holds it now. False when the NAS did not answer.
async function loadPage(wanted) {
  const answer = await read('getsharefolder', { page: wanted, limit: PAGE_SIZE });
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

function resetForm() {
  editing = null;
  $('folder-form').reset();
  $('folder-form-title').textContent = 'Add a folder';
  $('folder-submit').textContent = 'Add folder';
  $('folder-cancel').hidden = true;
  checks.name.clear();
  checks.path.clear();
}

function beginEdit(folder) {
  resetForm();
  editing = { name: folder.name, path: folder.path };
  $('folder-form-title').textContent = `Change the folder “${folder.name}”`;
  $('folder-submit').textContent = 'Save changes';
  $('folder-cancel').hidden = false;
  $('folder-name').value = folder.name;
  $('folder-path').value = folder.path;
  $('folder-name').focus();
}

async function submitFolder(event) {
  event.preventDefault();
  const status = $('folders-status');
  const name = $('folder-name').value;
  const path = tidyPath($('folder-path').value);
  if (name.trim() === '' || $('folder-path').value.trim() === '') {
    say(status, 'Enter both a name and a path.', 'error');
    (name.trim() === '' ? $('folder-name') : $('folder-path')).focus();
    return;
  }
  await whileBusy($('folder-submit'), async () => {
    say(status, 'Checking the name and the path…');
    const [nameFree, pathFree] = await Promise.all([checks.name.result(), checks.path.result()]);
    if (!nameFree || !pathFree) {
      say(status, 'Not sent: the name or the path is in use already.', 'error');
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
      say(status, 'Nothing has changed.');
      return;
    }
    say(status, 'Saving…');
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
    say(status, saved ? `Saved “${name}” at ${path}.` : 'The NAS kept its list as it was.', saved ? 'done' : 'error');
    if (saved) {
      resetForm();
      $('folder-name').focus();
    }
  });
}

async function deleteFolder(folder, button) {
  const status = $('folders-status');
  if (total === 1) {
    say(status, LAST_ONE, 'error');
    return;
  }
  await afterConfirming(button, {
    title: `Delete the shared folder “${folder.name}”?`,
    text: `The media server stops showing what is in ${folder.path}. The files themselves stay on the NAS.`,
    yes: 'Delete folder',
  }, async () => {
    say(status, `Deleting “${folder.name}”…`);
    const answer = await change('set', { delfolder: folder.name });
    const loaded = await loadPage(page);
    if (!answer.ok) sayFailure(status, answer);
    else if (loaded) say(status, `Deleted “${folder.name}”.`, 'done');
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
  checks = { name: nameCheck(), path: pathCheck() };
  $('folder-form').addEventListener('submit', submitFolder);
  $('folder-cancel').addEventListener('click', () => {
    resetForm();
    $('folder-name').focus();
  });
  $('folder-previous').addEventListener('click', turnPage(-1));
  $('folder-next').addEventListener('click', turnPage(1));
  await loadPage(1);
}
