// Devices: the renderers the media server has met, each allowed or blocked
// by its address. Switch changes are sent together as one blacklist; the
// page warns before it is left with changes not sent.
import { change } from './api.js';
import {
  $, afterConfirming, announce, clearOnInput, emptyRow, NEEDS_RESTART, readAndShow, row, say, sayFailure, t,
  whileBusy,
} from './ui.js';

const OWN_MESSAGES = { 5006: 'devices.busy', 5302: 'devices.refused' };

let devices = [];

function pending() {
  return devices.filter((device, i) => $(`device-${i}`).checked !== device.isenable);
}

function showPending() {
  const n = pending().length;
  $('devices-pending').textContent = n === 0 ? '' : t('devices.pending', { count: n });
}

function deviceItem(device, i) {
  const item = row('device-row');
  const name = device.device || t('devices.unnamed');
  item.querySelector('.item-title').textContent = name;
  item.querySelector('.address').textContent = device.ip;
  item.querySelector('.profile').textContent = device.profile;
  const input = item.querySelector('input');
  input.id = `device-${i}`;
  input.checked = device.isenable;
  input.setAttribute('aria-label', t('devices.allowNamed', { name, address: device.ip }));
  input.addEventListener('change', showPending);
  return item;
}

function show(data) {
  devices = data.IPList;
  const list = $('device-list');
  list.replaceChildren(...devices.map(deviceItem));
  if (devices.length === 0) list.append(emptyRow(t('devices.none')));
  showPending();
}

const reload = (status) => readAndShow('getlist', status, show, OWN_MESSAGES);

async function save(event) {
  event.preventDefault();
  const status = $('renderers-status');
  const changes = pending().map((device) => ({ ip: device.ip, enable: !device.isenable }));
  if (changes.length === 0) {
    say(status, t('devices.nothingChanged'));
    return;
  }
  await whileBusy($('save-devices'), async () => {
    say(status, t('common.saving'));
    const answer = await change('set', { blacklist: JSON.stringify(changes) });
    // The switches show what the NAS holds: the list last read, until it
    // has been read again.
    if (!answer.ok) show({ IPList: devices });
    const shown = await reload(status);
    if (!answer.ok) {
      sayFailure(status, answer, OWN_MESSAGES);
    } else if (shown) {
      say(status, t('devices.saved'), 'done');
      announce(NEEDS_RESTART, 'devices');
    }
  });
}

async function clearList() {
  const status = $('renderers-status');
  await afterConfirming($('clear-devices'), {
    title: t('devices.clearTitle'),
    text: t('devices.clearText'),
    yes: t('devices.clear'),
    danger: true,
  }, async () => {
    say(status, t('devices.clearing'));
    const answer = await change('cleandevice');
    const shown = await reload(status);
    if (!answer.ok) sayFailure(status, answer, OWN_MESSAGES);
    else if (shown) say(status, t('devices.cleared'), 'done');
  });
}

export async function start() {
  $('devices-form').addEventListener('submit', save);
  clearOnInput($('devices-form'), $('renderers-status'));
  $('clear-devices').addEventListener('click', clearList);
  window.addEventListener('beforeunload', (event) => {
    if (devices.length > 0 && pending().length > 0) event.preventDefault();
  });
  await reload($('renderers-status'));
}
