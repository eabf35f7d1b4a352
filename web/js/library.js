// Library: the server name, the last scan's time and counts, and rescans.
// While a scan runs the page asks every few seconds and shows for how long
// it has run; otherwise, while the page is seen, it looks now and then, so
// a scan started elsewhere shows too.
import { change, read } from './api.js';
import { formatCount, formatDuration, formatMoment } from './format.js';
import {
  $, announce, clearOnInput, readAndShow, RESCAN_WANTED, saveSettings, say, sayFailure, SCAN_STATE, t, whileBusy,
} from './ui.js';

const POLL_MS = 3000;
const LOOK_MS = 15000;
const A_DAY = 86400;

let scanning = false;
let since = 0; // when the running scan started, in seconds since the epoch
let timer = null;
let ticker = null;
let stopped = false;
let looking = false; // a checkscanning request is on its way

// Shows a "get", "scan" or "checkscanning" answer (the last spells Time
// "time").
function show(data) {
  $('last-scan').textContent = formatMoment(data.Time ?? data.time, data.DateFormat, data.TimeFormat);
  for (const kind of ['Music', 'Photo', 'Video']) {
    const text = data[kind];
    $(`count-${kind.toLowerCase()}`).textContent = /^\d+$/.test(text) ? formatCount(Number(text)) : t('library.notCounted');
  }
}

function showName(name) {
  $('server-name').value = name;
  $('server-name').defaultValue = name;
}

function showElapsed() {
  const seconds = Math.max(0, Math.floor(Date.now() / 1000 - since));
  $('scan-elapsed').textContent = t('library.elapsed', { time: formatDuration(seconds) });
}

// `start` is the scan's time stamp; one that cannot be this scan's (not
// yet written, or a clock far off) counts from now.
function showScanning(running, start) {
  const now = Date.now() / 1000;
  if (running && (!scanning || start)) since = start > now - A_DAY && start <= now + 60 ? start : now;
  if (running === scanning) return;
  scanning = running;
  $('counts').ariaBusy = running;
  $('rescan').ariaDisabled = running;
  clearInterval(ticker);
  $('scan-elapsed').textContent = '';
  if (running) {
    say($('library-status'), t('library.scanning'), 'running');
    showElapsed();
    ticker = setInterval(showElapsed, 1000);
  } else {
    say($('library-status'), t('library.scanFinished'), 'done');
  }
  announce(SCAN_STATE, running);
}

function schedule(ms) {
  clearTimeout(timer);
  if (!stopped) timer = setTimeout(look, ms);
}

// Asks whether a scan runs; a scan that ended leaves its new counts.
async function look() {
  timer = null;
  if (document.hidden && !scanning) return; // looked at again when shown
  looking = true;
  const answer = await read('checkscanning');
  looking = false;
  if (answer.ok) {
    show(answer.data);
    showScanning(answer.data.scanning, answer.data.time);
  } else if (scanning || stopped) {
    sayFailure($('library-status'), answer);
  }
  schedule(scanning ? POLL_MS : LOOK_MS);
}

function saveName(event) {
  event.preventDefault();
  const name = $('server-name').value;
  if (name.trim() === '') {
    say($('library-status'), t('library.nameMissing'), 'error');
    $('server-name').focus();
    return undefined;
  }
  return saveSettings($('save-name'), $('library-status'), { name }, {
    undo: () => showName($('server-name').defaultValue),
    reread: (status) => readAndShow('get', status, (data) => showName(data.name)),
    done: t('library.nameSaved'),
    kind: 'name',
  });
}

async function rescan() {
  const status = $('library-status');
  if (scanning) return;
  await whileBusy($('rescan'), async () => {
    say(status, t('library.scanStarting'));
    const answer = await change('scan');
    if (!answer.ok) {
      sayFailure(status, answer);
      return;
    }
    if (!answer.data.scanning) show(answer.data);
    showScanning(true, answer.data.Time);
    schedule(POLL_MS);
  });
  // whileBusy gave the button back; it stays unavailable while scanning.
  $('rescan').ariaDisabled = scanning;
}

export async function start() {
  $('name-form').onsubmit = saveName;
  clearOnInput($('name-form'), $('library-status'));
  $('rescan').onclick = rescan;
  document.addEventListener(RESCAN_WANTED, rescan);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && timer === null && !looking && !stopped) look();
  });
  document.addEventListener('session-ended', () => {
    stopped = true;
    clearTimeout(timer);
    clearInterval(ticker);
  });
  const status = $('library-status');
  const shown = await readAndShow('get', status, (data) => {
    showName(data.name);
    show(data);
  });
  // The probe lists every process, the dearest read of all: it waits until
  // the data shows, so that it does not slow the page's opening.
  read('checkscanning').then((answer) => {
    if (answer.ok && answer.data.scanning) {
      showScanning(true, answer.data.time);
      schedule(POLL_MS);
    } else {
      if (!answer.ok && shown) sayFailure(status, answer);
      schedule(LOOK_MS);
    }
  });
}
