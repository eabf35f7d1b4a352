// Advanced: the media server's language, the default renderer profile and
// the network interface it uses.
import { change } from './api.js';
import { make, readAndShow, say, sayFailure, whileBusy } from './ui.js';

// The NAS's language codes, each shown by the language's own name.
const LANGUAGES = [
  ['de-DE', 'Deutsch', 'de'], ['en-US', 'English', 'en'], ['fr-FR', 'Français', 'fr'],
  ['it-IT', 'Italiano', 'it'], ['nl-NL', 'Nederlands', 'nl'], ['pl', 'Polski', 'pl'],
  ['ru-RU', 'Русский', 'ru'], ['ja-JP', '日本語', 'ja'], ['zh-CN', '简体中文', 'zh-Hans'],
  ['zh-TW', '繁體中文', 'zh-Hant'], ['ko-KR', '한국어', 'ko'], ['cs', 'Čeština', 'cs'],
  ['sv', 'Svenska', 'sv'], ['da', 'Dansk', 'da'], ['no', 'Norsk', 'no'],
  ['fi', 'Suomi', 'fi'], ['pt', 'Português', 'pt'], ['es', 'Español', 'es'],
];
const AUTO = 'Auto';
const REFUSED = {
  5302: 'The NAS did not accept this choice. The network interface may be gone: choose another one.',
};

const $ = (id) => document.getElementById(id);
let held = null; // the settings as the NAS last gave them

// Fills a select with [value, label, lang] options and selects `current`;
// a stored value the list lacks is shown as it is, so nothing is hidden.
function fill(select, options, current, unknownLabel) {
  const known = options.some(([value]) => value === current);
  const all = known || current === '' ? options : [...options, [current, unknownLabel(current)]];
  select.replaceChildren(...all.map(([value, label, lang]) => {
    const option = make('option', label, lang ? { value, lang } : { value });
    option.selected = value === current;
    return option;
  }));
  if (current === '') {
    select.prepend(make('option', 'Not set', { value: '' }));
    select.value = '';
  }
}

function show(data) {
  held = data;
  fill($('language'), LANGUAGES, data.language, (code) => `${code} (as stored)`);
  $('force-default').checked = data.renderer_force_default === 'true';
  const interfaces = [[AUTO, 'Automatic (the interface of the default route)'],
    ...data.interface.map((name) => [name, name])];
  fill($('interface'), interfaces, data.now_interface, (name) => `${name} (not available now)`);
}

const reload = (status) => readAndShow('getadvance', status, show);

async function save(event) {
  event.preventDefault();
  const status = $('advanced-status');
  await whileBusy($('save-advanced'), async () => {
    say(status, 'Saving the advanced settings…');
    const answer = await change('set', {
      language: $('language').value,
      renderer_force_default: $('force-default').checked ? 'true' : 'false',
      interface: $('interface').value,
    });
    // The form shows what the NAS holds: the last settings read, until
    // they have been read again.
    if (!answer.ok && held !== null) show(held);
    const shown = await reload(status);
    if (!answer.ok) sayFailure(status, answer, REFUSED);
    else if (shown) say(status, 'The advanced settings are saved. They take effect when the media server restarts.', 'done');
  });
}

export async function start() {
  $('advanced-form').addEventListener('submit', save);
  await reload($('advanced-status'));
}
