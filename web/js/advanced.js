// Advanced: the language of the media server's menus on the TVs, the
// default renderer profile and the network interface it uses.
import { languages, option } from './i18n.js';
import { $, clearOnInput, readAndShow, saveSettings, t } from './ui.js';

const AUTO = 'Auto';

let held = null; // the settings as the NAS last gave them
// The languages, each by its own name; the list is there before the page's
// texts are, and so before any settings are shown.
let offered = [];
languages.then((list) => {
  offered = list.map((row) => ({ value: row.nas, label: row.name, row }));
}, () => {});

// Fills a select with { value, label, row } options (`row` of
// languages.json) and selects `current`; a stored value the list lacks is
// shown as it is, so nothing is hidden.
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

const reload = (status) => readAndShow('getadvance', status, show);

function save(event) {
  event.preventDefault();
  return saveSettings($('save-advanced'), $('advanced-status'), {
    language: $('language').value,
    renderer_force_default: $('force-default').checked ? 'true' : 'false',
    interface: $('interface').value,
  }, { undo: () => held && show(held), reread: reload, done: t('advanced.saved'), kind: 'advanced' });
}

export async function start() {
  $('advanced-form').onsubmit = save;
  clearOnInput($('advanced-form'), $('advanced-status'));
  await reload($('advanced-status'));
}
