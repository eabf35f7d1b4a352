// Devices: the renderers the media server has met, each allowed or blocked
// by its address, and after them the blocked addresses that no device met
// has, so each can be unblocked. Switch changes are sent together as one
// blacklist; the page warns before it is left with changes not sent.
import { change, read } from './api.js';
import { ready } from './i18n.js';
import {
  $, afterConfirming, announce, clearOnInput, emptyRow, NEEDS_RESTART, row, say, sayFailure, t, whileBusy,
} from './ui.js';

const OWN_MESSAGES = { 5006: 'devices.busy', 5302: 'devices.refused' };

// The devices met, then the blocked addresses that none of them has:
// { ip, device, profile, isenable, unseen }.
let devices = [];

function pending() {
  return devices.filter((device, i) => $(`device-${i}`).checked !== device.isenable);
}

function showPending() {
  const n = pending().length;
  $('devices-pending').textContent = n === 0 ? '' : t('devices.pending', { count: n });
}

// The switch's state in words beside it.
function showState(input) {
  input.previousElementSibling.textContent = t(input.checked ? 'devices.allowed' : 'devices.blocked');
}

function deviceItem(device, i) {
  const item = row('device-row');
  const name = device.device || t('devices.unnamed');
  const input = item.querySelector('input');
  item.querySelector('.item-title').textContent = device.unseen ? device.ip : name;
  if (device.unseen) {
    item.querySelector('.item-detail').textContent = t('devices.unseen');
    input.setAttribute('aria-label', t('devices.allowAddress', { address: device.ip }));
  } else {
    item.querySelector('.address').textContent = device.ip;
    item.querySelector('.profile').textContent = device.profile;
    input.setAttribute('aria-label', t('devices.allowNamed', { name, address: device.ip }));
  }
  input.id = `device-${i}`;
  input.checked = device.isenable;
  showState(input);
  return item;
}

function show(list) {
  devices = list;
  $('device-list').replaceChildren(...devices.map(deviceItem));
  if (devices.length === 0) $('device-list').append(emptyRow(t('devices.none')));
  showPending();
}

async function reload(status) {
  const [met, blocked] = await Promise.all([read('getlist'), read('getblacklist'), ready]);
  const failed = [met, blocked].find((answer) => !answer.ok);
  if (failed) {
    sayFailure(status, failed, OWN_MESSAGES);
    return false;
  }
  const seen = new Set(met.data.IPList.map(({ ip }) => ip));
  show([...met.data.IPList, ...blocked.data.blocked.filter((ip) => !seen.has(ip))
    .map((ip) => ({ ip, isenable: false, unseen: true }))]);
  return true;
}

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
    if (!answer.ok) show(devices);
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
  $('device-list').addEventListener('change', (event) => {
    showState(event.target);
    showPending();
  });
  // Enter on a switch turns it, as Space does, rather than sending the form.
  $('device-list').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    event.target.click();
  });
  clearOnInput($('devices-form'), $('renderers-status'));
  $('clear-devices').addEventListener('click', clearList);
  window.addEventListener('beforeunload', (event) => {
    if (devices.length > 0 && pending().length > 0) event.preventDefault();
  });
  await reload($('renderers-status'));
}
