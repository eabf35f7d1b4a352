// Advanced: the language of the media server's menus on the TVs, the
// default renderer profile and the network interface it uses.
import { change } from './api.js';
import { languages } from './i18n.js';
import { $, announce, clearOnInput, NEEDS_RESTART, readAndShow, say, sayFailure, t, whileBusy } from './ui.js';

const AUTO = 'Auto';
const REFUSED = { 5302: 'advanced.refused' };

let held = null; // the settings as the NAS last gave them
// The languages, each by its own name; the list is there before the page's
// texts are, and so before any settings are shown.
let offered = [];
languages.then((list) => {
  offered = list.map(({ nas, lang, name }) => ({ value: nas, label: name, lang }));
}, () => {});

// Fills a select with { value, label, lang } options and selects
// `current`; a stored value the list lacks is shown as it is, so nothing
// is hidden.
function fill(select, options, current, unknownKey) {
  const known = options.some(({ value }) => value === current);
  const all = known || current === '' ? options : [...options, { value: current, label: t(unknownKey, { value: current }) }];
  select.replaceChildren(...all.map(({ value, label, lang }) => {
    const option = new Option(label, value, false, value === current);
    if (lang) option.lang = lang;
    return option;
  }));
  if (current === '') {
    select.prepend(new Option(t('advanced.notSet'), ''));
    select.value = '';
  }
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

async function save(event) {
  event.preventDefault();
  const status = $('advanced-status');
  await whileBusy($('save-advanced'), async () => {
    say(status, t('common.saving'));
    const answer = await change('set', {
      language: $('language').value,
      renderer_force_default: $('force-default').checked ? 'true' : 'false',
      interface: $('interface').value,
    });
    // The form shows what the NAS holds: the last settings read, until
    // they have been read again.
    if (!answer.ok && held !== null) show(held);
    const shown = await reload(status);
    if (!answer.ok) {
      sayFailure(status, answer, REFUSED);
    } else if (shown) {
      say(status, t('advanced.saved'), 'done');
      announce(NEEDS_RESTART, 'advanced');
    }
  });
}

export async function start() {
  $('advanced-form').addEventListener('submit', save);
  clearOnInput($('advanced-form'), $('advanced-status'));
  await reload($('advanced-status'));
}
