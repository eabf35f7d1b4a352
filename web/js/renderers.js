// Devices: those the media server has met, each allowed or blocked by its
// address, then the blocked addresses no device met has, so each can be
// unblocked. Switch changes go as one blacklist of the addresses switched,
// and stay switched until they are saved.
import { change, read } from './api.js';
import { ready } from './i18n.js';
import { holdsUnsaved, rereadWith, saveChanges } from './saving.js';
import {
  $, afterConfirming, clearOnInput, fillList, isolated, RESTORED, row, say, sayFailure, t,
} from './ui.js';

// The devices met, then the blocked addresses that none of them has:
// { ip, device, profile, isenable, unseen }.
let devices = [];
let tag = null; // the revision of the blocked addresses shown

function pending() {
  return devices.filter((device, i) => $(`device-${i}`).checked !== device.isenable);
}

function showPending() {
  const n = pending().length;
  $('devices-pending').textContent = n === 0 ? '' : t('devices.pending', { count: n });
}

function showState(input) {
  input.previousElementSibling.textContent = t(input.checked ? 'devices.allowed' : 'devices.blocked');
}

// What the switch of `device` is named by.
const allowLabel = (device) => (device.unseen
  ? t('devices.allowAddress', { address: isolated(device.ip) })
  : t('devices.allowNamed', { name: isolated(device.device || t('devices.unnamed')), address: isolated(device.ip) }));

// `wanted`: the state the person switched a device to, by its address.
function deviceItem(device, i, wanted) {
  const item = row('device-row');
  const name = device.device || t('devices.unnamed');
  const input = item.querySelector('input');
  item.querySelector('.item-title').textContent = device.unseen ? device.ip : name;
  if (device.unseen) {
    item.querySelector('.item-detail').textContent = t('devices.unseen');
  } else {
    item.querySelector('.address').textContent = device.ip;
    item.querySelector('.profile').textContent = device.profile;
  }
  input.ariaLabel = allowLabel(device);
  input.id = `device-${i}`;
  input.checked = wanted.get(device.ip) ?? device.isenable;
  showState(input);
  return item;
}

// Shows `list`; a switch that the person turned and did not save stays as
// turned, as long as its address is listed.
function show(list) {
  const wanted = new Map(pending().map((device) => [device.ip, !device.isenable]));
  devices = list;
  fillList($('device-list'), devices.map((device, i) => deviceItem(device, i, wanted)), t('devices.none'));
  showPending();
}

async function reload(status) {
  const [met, blocked] = await Promise.all([read('getlist'), read('getblacklist'), ready]);
  const failed = [met, blocked].find((answer) => !answer.ok);
  if (failed) {
    sayFailure(status, failed);
    return false;
  }
  const seen = new Set(met.data.IPList.map(({ ip }) => ip));
  tag = blocked.tag;
  show([...met.data.IPList, ...blocked.data.blocked.filter((ip) => !seen.has(ip))
    .map((ip) => ({ ip, isenable: false, unseen: true }))]);
  return true;
}

function save(event) {
  event.preventDefault();
  const changed = new Map(pending().map((device) => [device.ip, device]));
  if (changed.size === 0) {
    say($('renderers-status'), t('devices.nothingChanged'));
    return undefined;
  }
  return saveChanges($('save-devices'), $('renderers-status'), 'devices', {
    tag,
    fields: Object.fromEntries([...changed.values()].map(({ ip, isenable }) => [ip, [isenable, !isenable]])),
    params: (ips) => ({ blacklist: JSON.stringify(ips.map((ip) => ({ ip, enable: !changed.get(ip).isenable }))) }),
    reread: rereadWith('getblacklist', {}, (data) => Object.fromEntries([...changed.keys()]
      .map((ip) => [ip, !data.blocked.includes(ip)]))),
    label: (ip) => allowLabel(changed.get(ip)),
    words: (ip, allowed) => t(allowed ? 'devices.allowed' : 'devices.blocked'),
  }, { reread: reload, done: t('devices.saved'), restart: 'devices' });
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
    if (!answer.ok) sayFailure(status, answer);
    else if (shown) say(status, t('devices.cleared'), 'done');
  });
}

export async function start() {
  $('devices-form').onsubmit = save;
  $('device-list').onchange = (event) => {
    showState(event.target);
    showPending();
  };
  // Enter on a switch turns it, as Space does, rather than sending the form.
  $('device-list').onkeydown = (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    event.target.click();
  };
  clearOnInput($('devices-form'), $('renderers-status'));
  $('clear-devices').onclick = clearList;
  holdsUnsaved(() => devices.length > 0 && pending().length > 0 && t('restart.devices'));
  document.addEventListener(RESTORED, () => reload($('renderers-status')));
  await reload($('renderers-status'));
}
