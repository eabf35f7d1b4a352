// Renderers: the devices the media server has met, each allowed or blocked
// by its address. Switch changes are sent together as one blacklist.
import { change } from './api.js';
import { afterConfirming, make, readAndShow, say, sayFailure, whileBusy } from './ui.js';

const $ = (id) => document.getElementById(id);
let devices = [];

function pending() {
  return devices.filter((device, i) => $(`device-${i}`).checked !== device.isenable);
}

function showPending() {
  const n = pending().length;
  $('devices-pending').textContent = n === 0 ? '' : `${n} ${n === 1 ? 'change' : 'changes'} not saved yet.`;
}

function deviceItem(device, i) {
  const item = make('li');
  const text = make('div', '', { class: 'item-text' });
  text.append(make('span', device.device || 'Unnamed device', { class: 'item-title' }),
    make('span', `${device.ip} · ${device.profile}`, { class: 'item-detail' }));
  const label = make('label', '', { class: 'switch', for: `device-${i}` });
  const input = make('input', '', { type: 'checkbox', role: 'switch', id: `device-${i}` });
  input.checked = device.isenable;
  input.addEventListener('change', showPending);
  label.append(input, make('span', 'Allow', { class: 'switch-text' }),
    make('span', ` ${device.device || 'unnamed device'} at ${device.ip}`, { class: 'visually-hidden' }));
  item.append(text, label);
  return item;
}

function show(data) {
  devices = data.IPList;
  const list = $('device-list');
  list.replaceChildren(...devices.map(deviceItem));
  if (devices.length === 0) list.append(make('li', 'No devices met yet.', { class: 'empty' }));
  showPending();
}

const reload = (status) => readAndShow('getlist', status, show);

async function save(event) {
  event.preventDefault();
  const status = $('renderers-status');
  const changes = pending().map((device) => ({ ip: device.ip, enable: !device.isenable }));
  if (changes.length === 0) {
    say(status, 'Nothing to save: no switch has changed.');
    return;
  }
  await whileBusy($('save-devices'), async () => {
    say(status, 'Saving…');
    const answer = await change('set', { blacklist: JSON.stringify(changes) });
    // The switches show what the NAS holds: the list last read, until it
    // has been read again.
    if (!answer.ok) show({ IPList: devices });
    const shown = await reload(status);
    if (!answer.ok) sayFailure(status, answer);
    else if (shown) say(status, 'Saved which devices are allowed.', 'done');
  });
}

async function clearList() {
  const status = $('renderers-status');
  await afterConfirming($('clear-devices'), {
    title: 'Clear the list of devices?',
    text: 'The media server forgets the devices it has met; they appear again when they next connect. Blocked addresses stay blocked.',
    yes: 'Clear list',
  }, async () => {
    say(status, 'Clearing the list…');
    const answer = await change('cleandevice');
    const shown = await reload(status);
    if (!answer.ok) sayFailure(status, answer);
    else if (shown) say(status, 'The list of devices is cleared.', 'done');
  });
}

export async function start() {
  $('devices-form').addEventListener('submit', save);
  $('clear-devices').addEventListener('click', clearList);
  await reload($('renderers-status'));
}
