// Devices: those the media server has met, each allowed or blocked by its
// address, then the blocked addresses no device met has, so each can be
// unblocked. Switch changes go as one blacklist of the addresses switched,
// and stay switched until they are saved.
import { change, read } from './api.js';
import { ready } from './i18n.js';
import { savesForm } from './saving.js';
import {
  $, afterConfirming, fillList, isolated, RESTORED, row, say, sayFailure, t,
} from './ui.js';

// The devices met, then the blocked addresses that none of them has:
// { ip, device, profile, isenable, unseen }.
let devices = [];
let tag = null; // the revision of the blocked addresses shown
// Settles once the devices were first read, either way.
let known;
export const devicesKnown = new Promise((resolve) => { known = resolve; });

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

// The name and address of a device met, as texts about it take them.
const nameAndAddress = (device) => ({
  name: isolated(device.device || t('devices.unnamed')), address: isolated(device.ip),
});

// What the switch of `device` is named by.
const allowLabel = (device) => (device.unseen
  ? t('devices.allowAddress', { address: isolated(device.ip) })
  : t('devices.allowNamed', nameAndAddress(device)));

// `device` as a message about it names it.
const deviceLabel = (device) => (device.unseen ? isolated(device.ip) : t('devices.named', nameAndAddress(device)));

// The device at address `ip` as a message names it: by the address alone
// when no device met is there.
export const deviceAt = (ip) => deviceLabel(devices.find((device) => device.ip === ip) ?? { ip, unseen: true });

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
  // Each device by its address: allowed or not.
  const allowed = (list) => Object.fromEntries(devices.map((device, i) => [device.ip, list(device, i)]));
  const byAddress = (ip) => devices.find((device) => device.ip === ip);
  savesForm($('devices-form'), $('save-devices'), $('renderers-status'), {
    what: 'devices',
    shown: () => allowed((device) => device.isenable),
    mine: () => allowed((device, i) => $(`device-${i}`).checked),
    unchanged: 'devices.nothingChanged',
    tag: () => tag,
    params: (ips, mine) => ({ blacklist: JSON.stringify(ips.map((ip) => ({ ip, enable: mine[ip] }))) }),
    act: 'getblacklist',
    values: (data) => allowed((device) => !data.blocked.includes(device.ip)),
    reread: reload,
    done: 'devices.saved',
    label: (ip) => deviceLabel(byAddress(ip)),
    words: (ip, on) => t(on ? 'devices.allowed' : 'devices.blocked'),
  });
  $('clear-devices').onclick = clearList;
  document.addEventListener(RESTORED, () => reload($('renderers-status')));
  await reload($('renderers-status'));
  known();
}
