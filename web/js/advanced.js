// Advanced: the language of the media server's menus on the TVs, the
// default renderer profile and the network interface it uses. A save sends
// only the settings the owner changed here.
import { languages, option } from './i18n.js';
import { holdsUnsaved, saveChanges } from './saving.js';
import { $, clearOnInput, readAndShow, say, t } from './ui.js';

const AUTO = 'Auto';
// An empty change of the blacklist, which leaves it as it is: `set` takes
// no request whose only change is the renderer setting.
const NO_DEVICE_CHANGE = '[]';

let held = null; // the settings as the NAS last gave them
// The languages, each by its own name; the list is there before the page's
// texts are, and so before any settings are shown.
let offered = [];
languages.then((list) => {
  offered = list.map((row) => ({ value: row.nas, label: row.name, row }));
}, () => {});

// Fills a select with { value, label, row } options and selects `current`;
// a stored value the list lacks is shown as it is, so nothing is hidden.
function fill(select, options, current, unknownKey) {
  let all = options;
  if (current === '') all = [{ value: '', label: t('advanced.notSet') }, ...options];
  else if (!options.some(({ value }) => value === current)) {
    all = [...options, { value: current, label: t(unknownKey, { value: current }) }];
  }
  select.replaceChildren(...all.map(({ value, label, row }) => option(label, value, value === current, row)));
}

function show(data) {
  held = data;
  fill($('language'), offered, data.language, 'advanced.languageStored');
  $('force-default').checked = data.renderer_force_default === 'true';
  const interfaces = [{ value: AUTO, label: t('advanced.automatic') },
    ...data.interface.map((name) => ({ value: name, label: name }))];
  fill($('interface'), interfaces, data.now_interface, 'advanced.interfaceGone');
}

// The settings that differ from what the NAS gave, as `set` takes them.
function changes() {
  if (!held) return {};
  const force = $('force-default').checked ? 'true' : 'false';
  const now = {
    language: [$('language').value, held.language],
    renderer_force_default: [force, held.renderer_force_default === 'true' ? 'true' : 'false'],
    interface: [$('interface').value, held.now_interface],
  };
  return Object.fromEntries(Object.entries(now).filter(([, [mine, theirs]]) => mine !== theirs)
    .map(([key, [mine]]) => [key, mine]));
}

const reload = (status) => readAndShow('getadvance', status, show);

function save(event) {
  event.preventDefault();
  const params = changes();
  const keys = Object.keys(params);
  if (keys.length === 0) {
    say($('advanced-status'), t('common.unchanged'));
    return undefined;
  }
  if (keys.length === 1 && keys[0] === 'renderer_force_default') params.blacklist = NO_DEVICE_CHANGE;
  return saveChanges($('save-advanced'), $('advanced-status'), 'advanced', params, {
    reread: reload, done: t('advanced.saved'), restart: 'advanced',
  });
}

export async function start() {
  $('advanced-form').onsubmit = save;
  clearOnInput($('advanced-form'), $('advanced-status'));
  holdsUnsaved(() => Object.keys(changes()).length > 0 && t('restart.advanced'));
  await reload($('advanced-status'));
}
