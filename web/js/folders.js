// Shared folders: the paged list, add, change (name or path) and delete,
// with the NAS asked whether a name is in use while it is typed, and
// whether a path names a folder and is in use once it is typed or picked.
// What the form holds stays there until the NAS has it.
import { read } from './api.js';
import { NO_FOLDER } from './codes.js';
import { listOf, ready } from './i18n.js';
import { offerUndo } from './history.js';
import { pickFolder } from './picker.js';
import { holdsUnsaved, press, rereadWith, sendSettings } from './saving.js';
import {
  $, afterConfirming, announce, clearOnInput, fillList, isolated, messageFor, RESCAN_WANTED, RESTORED, row, say, sayFailure,
  SCAN_STATE, t, whileBusy,
} from './ui.js';

const PAGE_SIZE = 5; // as index.html preloads it
const CHECK_DELAY_MS = 300;
const PATH_EXAMPLE = '/Music';
const EVERY_FOLDER = 1000000; // a page limit that takes in the whole list

let page = 1;
let total = 0;
let shown = [];
let editing = null; // the folder being changed: { name, path }
let checks;
let tag = null; // the revision of the list shown

const pageCount = (folders) => Math.max(1, Math.ceil(folders / PAGE_SIZE));

// The path as the NAS stores it: one leading slash, no doubled or
// trailing slashes.
const tidyPath = (text) => `/${text.trim()}`.replace(/\/+/g, '/').replace(/(?!^)\/$/, '');

// The check of the field folder-<key>: `test(value)` asks the NAS and
// resolves to [ok, message]. It runs a moment after the last key press, or
// with `live` false once the field is left; `result()` waits for the answer
// about the value as it is, asking only if that has not been asked yet. The
// value the folder being changed has already needs no asking.
function fieldCheck(key, test, live) {
  const input = $(`folder-${key}`);
  const output = $(`folder-${key}-check`);
  const value = () => (key === 'path' ? tidyPath(input.value) : input.value.trim());
  const unchanged = () => editing?.[key] === value();
  let timer = null;
  let latest;
  let asked;
  const ask = () => {
    if (asked === value()) return latest;
    const ticket = asked = value();
    latest = test(ticket).then(([ok, message]) => {
      if (ticket !== asked) return latest;
      output.textContent = message;
      output.dataset.kind = ok ? 'done' : 'error';
      input.ariaInvalid = !ok;
      return ok;
    });
    return latest;
  };
  const skip = () => input.value.trim() === '' || unchanged();
  const clear = () => {
    clearTimeout(timer);
    asked = undefined;
    latest = Promise.resolve(true);
    output.textContent = '';
    input.ariaInvalid = null;
  };
  input.oninput = () => {
    clear();
    if (live && !skip()) timer = setTimeout(ask, CHECK_DELAY_MS);
  };
  input.onchange = () => live || skip() || ask();
  return {
    clear,
    // True when the value may be sent: unchanged, or found good by the NAS.
    result() {
      clearTimeout(timer);
      return unchanged() ? Promise.resolve(true) : ask();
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
    const names = shares.ok ? shares.data.folders.map((name) => isolated(`/${name}`)) : [];
    const list = listOf(names, 'disjunction');
    return [false, t('folders.pathMissing', { path: isolated(value) }) +
      (names.length ? ` ${t('folders.pathStarts', { list })}` : '')];
  }
  if (!found.ok) return [false, messageFor(found)];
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

function folderItem(folder) {
  const item = row('folder-row');
  item.querySelector('.item-title').textContent = folder.name;
  item.querySelector('.item-detail').textContent = folder.path;
  const edit = item.querySelector('.edit');
  edit.ariaLabel = t('folders.changeNamed', { name: isolated(folder.name) });
  edit.onclick = () => showForm(folder);
  const remove = item.querySelector('.remove');
  remove.ariaLabel = t('folders.deleteNamed', { name: isolated(folder.name) });
  remove.onclick = () => deleteFolder(folder, remove);
  if (total === 1) {
    // The NAS keeps at least one folder: say so where the button is.
    // Only that row's note gets the id, so no two elements share it.
    const note = item.querySelector('.last-one');
    note.id = 'folder-last-one';
    note.hidden = false;
    remove.ariaDisabled = 'true';
    remove.setAttribute('aria-describedby', note.id);
  }
  return item;
}

// Shows page `wanted` (or the last page when it lies past the end), as
// the NAS holds it now. False when the NAS did not answer.
async function loadPage(wanted) {
  const [answer] = await Promise.all([read('getsharefolder', { page: wanted, limit: PAGE_SIZE }), ready]);
  if (!answer.ok) {
    sayFailure($('folders-status'), answer);
    return false;
  }
  const pages = pageCount(answer.data.total);
  if (wanted > pages) return loadPage(pages);
  page = wanted;
  tag = answer.tag;
  total = answer.data.total;
  shown = answer.data.folder;
  fillList($('folder-list'), shown.map(folderItem), t('folders.none'));
  $('folder-pager').hidden = pages === 1;
  $('folder-page').textContent = t('folders.page', { page, pages });
  $('folder-previous').ariaDisabled = page <= 1;
  $('folder-next').ariaDisabled = page >= pages;
  $('folder-count').textContent = t('folders.count', { count: total });
  return true;
}

// A change of the folder listed as `name` (for an addition, the name
// added), as sendSettings takes it: its one field is `of(folder)`, the
// folder's path when the change sets one, else its name (which only tells
// that it is there); undefined where the list has no such folder.
function folderEdit(name, of, shown, mine, params) {
  return {
    tag,
    fields: { [name]: [shown, mine] },
    params: () => params,
    reread: rereadWith('getsharefolder', { limit: EVERY_FOLDER },
      (data) => ({ [name]: of(data.folder.find((folder) => folder.name === name)) })),
    label: () => t('folders.field', { name: isolated(name) }),
  };
}

const pathOf = (folder) => folder?.path;
const nameOf = (folder) => folder?.name;

// The form adds a folder, or changes `folder` ({ name, path }) when given.
function showForm(folder = null) {
  editing = folder;
  $('folder-form').reset();
  checks.name.clear();
  checks.path.clear();
  $('folder-form-title').textContent =
    folder ? t('folders.changeTitle', { name: isolated(folder.name) }) : t('folders.addTitle');
  $('folder-submit').textContent = folder ? t('common.saveChanges') : t('folders.add');
  $('folder-cancel').hidden = !folder;
  if (!folder) return;
  $('folder-name').value = folder.name;
  $('folder-path').value = folder.path;
  $('folder-name').focus();
}

// Focus back on the row of the folder named `name`, or else on the list.
function focusRow(name) {
  const item = $('folder-list').children[shown.findIndex((folder) => folder.name === name)];
  (item?.querySelector('.edit') || $('folders-title')).focus();
}

function cancelEdit() {
  const name = editing?.name;
  showForm();
  say($('folders-status'), '');
  focusRow(name);
}

async function submitFolder(event) {
  event.preventDefault();
  const status = $('folders-status');
  // The NAS refuses a name with blanks around it.
  const name = $('folder-name').value.trim();
  const path = tidyPath($('folder-path').value);
  const empty = [$('folder-name'), $('folder-path')].find((field) => field.value.trim() === '');
  if (empty) {
    say(status, t('folders.bothMissing'), 'error');
    empty.focus();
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
    const changing = editing;
    if (changing && name === changing.name && path === changing.path) {
      say(status, t('common.unchanged'));
      return;
    }
    say(status, t('common.saving'));
    const newPath = path !== changing?.path ? path : undefined;
    const of = !changing || newPath ? pathOf : nameOf;
    const answer = await sendSettings('folder', changing ? folderEdit(changing.name, of, of(changing),
      newPath ?? changing.name, {
        oldfoldername: changing.name,
        newfoldername: name !== changing.name ? name : undefined,
        newfolderpath: newPath,
      }) : folderEdit(name, of, undefined, path, { addfoldername: name, addfolderpath: path }));
    // The list always shows what the NAS holds afterwards: an added folder
    // on the last page.
    const loaded = await loadPage(!changing && answer.ok ? pageCount(total + 1) : page);
    if (answer.gone) {
      say(status, t('folders.gone', { name: isolated(changing.name) }), 'error');
      showForm();
    } else if (!answer.ok) {
      sayFailure(status, answer, { kept: true, retry: () => press($('folder-submit')) });
    } else if (answer.kept) {
      say(status, answer.kept, 'done');
      showForm();
    } else if (loaded && !shown.some((folder) => folder.name === name && folder.path === path)) {
      say(status, t('folders.keptAsWas'), 'error');
    } else if (loaded) {
      say(status, t('folders.saved', { name: isolated(name), path: isolated(path) }), 'done');
      offerUndo(status, answer.change);
      offerRescan();
      showForm();
      if (changing) focusRow(name);
      else $('folder-name').focus();
    }
  });
}

// Deletes `folder` from the NAS's list and shows the list as it is then;
// a failure offers to try again.
async function removeFolder(folder) {
  const status = $('folders-status');
  say(status, t('folders.deleting', { name: isolated(folder.name) }));
  const answer = await sendSettings('delete',
    folderEdit(folder.name, nameOf, folder.name, undefined, { delfolder: folder.name }));
  const loaded = await loadPage(page);
  if (answer.gone) {
    say(status, t('folders.gone', { name: isolated(folder.name) }), 'error');
  } else if (!answer.ok) {
    sayFailure(status, answer, { retry: () => removeFolder(folder) });
  } else if (loaded) {
    say(status, t('folders.deleted', { name: isolated(folder.name) }), 'done');
    offerUndo(status, answer.change);
    offerRescan();
  }
  // The button went with the list it stood in.
  $('folders-title').focus();
}

async function deleteFolder(folder, button) {
  if (button.ariaDisabled === 'true') return;
  await afterConfirming(button, {
    title: t('folders.deleteTitle', { name: isolated(folder.name) }),
    text: t('folders.deleteText', { path: isolated(folder.path) }),
    yes: t('folders.deleteYes'),
    danger: true,
  }, () => removeFolder(folder));
}

// The offer to rescan, once the folders changed; once a scan starts, it
// says so in its place, apart from this section's save messages.
function offerRescan() {
  $('folders-rescan').hidden = false;
  $('rescan-now').hidden = false;
  $('folders-rescan-text').textContent = t('folders.rescanOffer');
}

// True when the form holds a folder that the NAS does not.
function formUnsaved() {
  const name = $('folder-name').value.trim();
  const path = $('folder-path').value.trim();
  if (!editing) return name !== '' || path !== '';
  return name !== editing.name || tidyPath(path) !== editing.path;
}

function turnPage(step) {
  return async (event) => {
    if (event.currentTarget.ariaDisabled === 'true') return;
    say($('folders-status'), '');
    await loadPage(page + step);
  };
}

export async function start() {
  const loaded = loadPage(1);
  checks = { name: fieldCheck('name', nameTest, true), path: fieldCheck('path', pathTest, false) };
  $('folder-browse').onclick = browse;
  $('folder-form').onsubmit = submitFolder;
  $('folder-form').onkeydown = (event) => {
    if (event.key === 'Escape' && editing !== null) {
      event.preventDefault();
      cancelEdit();
    }
  };
  clearOnInput($('folder-form'), $('folders-status'));
  $('folder-cancel').onclick = cancelEdit;
  $('folder-previous').onclick = turnPage(-1);
  $('folder-next').onclick = turnPage(1);
  $('rescan-now').onclick = () => announce(RESCAN_WANTED);
  document.addEventListener(RESTORED, () => loadPage(page));
  holdsUnsaved(() => formUnsaved() && t('folders.inForm'));
  document.addEventListener(SCAN_STATE, (event) => {
    if (!event.detail || $('folders-rescan').hidden || $('rescan-now').hidden) return;
    const offered = document.activeElement === $('rescan-now');
    $('rescan-now').hidden = true;
    $('folders-rescan-text').textContent = t('folders.rescanStarted');
    if (offered) $('folders-title').focus();
  });
  await ready;
  showForm();
  $('folder-path-hint').textContent = t('folders.pathHint', { example: PATH_EXAMPLE });
  await loaded;
}
