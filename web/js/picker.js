// The folder picker: a dialog that walks the NAS's folders with `browse`,
// from its shared folders down, and hands back the one chosen.
import { read } from './api.js';
import { $, isolated, messageFor, row, showDialog, t } from './ui.js';

const SHOWN_AT_MOST = 1000; // the program lists no more folders than this

let here = '/';
let asked = 0;

const inside = (path, name) => (path === '/' ? '' : path) + '/' + name;

function item(text, onclick) {
  const li = row('pick');
  li.firstElementChild.textContent = text;
  li.firstElementChild.onclick = onclick;
  return li;
}

// Shows the folders inside `path` and focuses the one at `from` (where the
// person came up from), or else the first; false when `path` cannot be read.
async function open(path, from) {
  const ticket = ++asked;
  const answer = await read('browse', { value: path });
  if (ticket !== asked) return true;
  if (!answer.ok) {
    $('picker-note').textContent = messageFor(answer);
    return false;
  }
  const { folders, more } = answer.data;
  here = answer.data.path;
  const parts = here.split('/').filter(Boolean);
  // The trail: the shares, then each folder down to here, which is current.
  const paths = ['/', ...parts.map((_, i) => '/' + parts.slice(0, i + 1).join('/'))];
  $('picker-trail').replaceChildren(...paths.map((step, i) => {
    const next = paths[i + 1];
    const li = item(i ? parts[i - 1] : t('picker.shares'), () => next && open(step, next));
    if (!next) li.firstElementChild.ariaCurrent = 'location';
    return li;
  }));
  const list = $('picker-list');
  list.ariaLabel = parts.length ? t('picker.inside', { path: isolated(here) }) : t('picker.shares');
  list.replaceChildren(...folders.map((name) => item(name, () => open(inside(here, name)))));
  $('picker-note').textContent = more ? t('picker.more', { count: SHOWN_AT_MOST })
    : folders.length ? '' : t(parts.length ? 'picker.none' : 'picker.noShares');
  $('picker-use').disabled = !parts.length;
  const buttons = [...list.querySelectorAll('button')];
  (buttons.find((b) => inside(here, b.textContent) === from) || buttons[0] ||
    $(parts.length ? 'picker-use' : 'picker-cancel')).focus();
  return true;
}

function move(event) {
  const buttons = [...$('picker-list').querySelectorAll('button')];
  const at = buttons.indexOf(document.activeElement);
  const to = buttons[{ ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key]];
  if (!to) return;
  event.preventDefault();
  to.focus();
}

// Opens the picker at `start` (its shared folders when that cannot be
// read); resolves to the path chosen, or null.
export async function pickFolder(start) {
  const dialog = $('picker');
  $('picker-trail').replaceChildren();
  $('picker-list').replaceChildren();
  $('picker-list').onkeydown = move;
  $('picker-note').textContent = '';
  $('picker-use').onclick = () => dialog.close('use');
  $('picker-cancel').onclick = () => dialog.close();
  const closed = showDialog(dialog);
  open(start || '/').then((shown) => shown || open('/'));
  return (await closed) ? here : null;
}
