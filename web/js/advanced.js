// Advanced: the language of the media server's menus on the TVs, the
// default renderer profile and the network interface it uses. A save sends
// only the settings the owner changed here.
import { languages, option } from './i18n.js';
import { savesForm } from './saving.js';
import { $, readAndShow, RESTORED, t } from './ui.js';

const AUTO = 'Auto';
// An empty change of the blacklist, which leaves it as it is: `set` takes
// no request whose only change is the renderer setting.
const NO_DEVICE_CHANGE = '[]';

let held = null; // the settings as the NAS last gave them
let tag = null; // their revision
// Each setting's label, as `set` names it.
const LABELS = { language: 'advanced.language', renderer_force_default: 'advanced.forceDefault', interface: 'advanced.interface' };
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

function show(data, revision) {
  held = data;
  tag = revision;
  fill($('language'), offered, data.language, 'advanced.languageStored');
  $('force-default').checked = data.renderer_force_default === 'true';
  const interfaces = [{ value: AUTO, label: t('advanced.automatic') },
    ...data.interface.map((name) => ({ value: name, label: name }))];
  fill($('interface'), interfaces, data.now_interface, 'advanced.interfaceGone');
}

// The settings of an answer of getadvance, as `set` takes them.
const settings = (data) => ({
  language: data.language,
  renderer_force_default: data.renderer_force_default === 'true' ? 'true' : 'false',
  interface: data.now_interface,
});

// The settings as the form shows them, as `set` takes them (none before
// the NAS gave any).
const mine = () => (held ? {
  language: $('language').value,
  renderer_force_default: $('force-default').checked ? 'true' : 'false',
  interface: $('interface').value,
} : {});

// A value of the setting `key` as the form shows it (Recent changes too).
export function words(key, value) {
  if (value === '') return t('advanced.notSet');
  if (key === 'language') return offered.find((row) => row.value === value)?.label ?? value;
  if (key === 'interface') return value === AUTO ? t('advanced.automatic') : value;
  return t(value === 'true' ? 'conflict.on' : 'conflict.off');
}

const reload = (status) => readAndShow('getadvance', status, show);

export async function start() {
  savesForm($('advanced-form'), $('save-advanced'), $('advanced-status'), {
    what: 'advanced',
    shown: () => (held ? settings(held) : {}),
    mine,
    tag: () => tag,
    params(keys, values) {
      const params = Object.fromEntries(keys.map((key) => [key, values[key]]));
      if (keys.length === 1 && keys[0] === 'renderer_force_default') params.blacklist = NO_DEVICE_CHANGE;
      return params;
    },
    act: 'getadvance',
    values: settings,
    reread: reload,
    done: 'advanced.saved',
    label: (key) => t(LABELS[key]),
    words,
  });
  // After a restore the form shows what the NAS holds, but for the
  // settings changed here and not saved.
  document.addEventListener(RESTORED, async () => {
    const shown = held && settings(held);
    const form = mine();
    if (!(await reload($('advanced-status')))) return;
    const changed = (key) => shown && form[key] !== shown[key];
    if (changed('language')) $('language').value = form.language;
    if (changed('interface')) $('interface').value = form.interface;
    if (changed('renderer_force_default')) $('force-default').checked = form.renderer_force_default === 'true';
  });
  await reload($('advanced-status'));
}
