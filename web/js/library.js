// Library: the server name, the last scan's time and counts, and rescans.
// While a scan runs the page asks every few seconds and shows for how long
// it has run beside the counts of the scan before; otherwise, while the
// page is seen, it looks now and then, so a scan started elsewhere shows
// too. The name's messages and the scan's keep lines of their own.
import { change, read } from './api.js';
import { formatCount, formatDuration, formatMoment, useFormats } from './format.js';
import { press, savesForm } from './saving.js';
import {
  $, announce, readAndShow, RESCAN_WANTED, RESTORED, say, sayFailure, SCAN_STATE, t, whileBusy,
} from './ui.js';

const POLL_MS = 3000;
const LOOK_MS = 15000;
const A_DAY = 86400;
const KINDS = ['Music', 'Photo', 'Video'];

// null until the first look has told.
let scanning = null;
let since = 0; // when the running scan started, in seconds since the epoch
// The last scan that is not running, as DBINFO told it: { time, counts },
// counts null when it wrote none. Null when unknown: DBINFO holds only the
// running scan's start from the moment it starts.
let last = null;
let nameTag = null; // the revision of the name shown
let timer = null;
let ticker = null;
let stopped = false;
let looking = false; // a checkscanning request is on its way

// What a "get", "scan" or "checkscanning" answer says of the last scan
// (the last spells Time "time").
function record(data) {
  const counts = KINDS.map((kind) => data[kind]);
  return {
    time: Number(data.Time ?? data.time) || 0,
    counts: counts.every((count) => /^\d+$/.test(count)) ? counts.map(Number) : null,
  };
}

function showLast() {
  $('last-scan').textContent = last
    ? formatMoment(last.time) : t('library.lastUnknown');
  KINDS.forEach((kind, i) => {
    $(`count-${kind.toLowerCase()}`).textContent = last?.counts ? formatCount(last.counts[i]) : t('library.notCounted');
  });
  const unwritten = scanning === false && last?.time > 0 && !last.counts;
  let note = '';
  if (scanning) note = last?.counts ? 'library.asOfLast' : 'library.countsLater';
  else if (unwritten) note = 'library.notWritten';
  // Said once when it changes: the note is a live region.
  if ($('counts-note').dataset.key !== note) say($('counts-note'), note && t(note), unwritten ? 'error' : '');
  $('counts-note').dataset.key = note;
}

// `typed`: what the field keeps when it is not `name` itself.
function showName(name, tag, typed = name) {
  $('server-name').value = typed;
  $('server-name').defaultValue = name;
  nameTag = tag;
}

function showElapsed() {
  const seconds = Math.max(0, Math.floor(Date.now() / 1000 - since));
  $('scan-elapsed').textContent = t('library.elapsed', { time: formatDuration(seconds) });
}

// `start` is the scan's time stamp; one that cannot be this scan's (not
// yet written, the last scan's, or a clock far off) counts from now.
function showScanning(running, start) {
  const now = Date.now() / 1000;
  if (running && start > Math.max(last?.time ?? 0, now - A_DAY) && start <= now + 60) since = start;
  else if (running && !scanning) since = now;
  if (running === scanning) return;
  const ended = scanning && !running;
  scanning = running;
  $('counts').ariaBusy = running;
  $('rescan').ariaDisabled = running;
  clearInterval(ticker);
  $('scan-elapsed').textContent = '';
  $('scan-elapsed').dataset.kind = running ? 'running' : '';
  say($('scan-status'), ended && last?.counts ? t('library.scanFinished') : '', 'done');
  if (running) {
    showElapsed();
    ticker = setInterval(showElapsed, 1000);
  }
  announce(SCAN_STATE, running);
}

// Takes in what `checkscanning` says. A running scan's DBINFO holds its
// start alone, which is no finished scan: the one before it stays shown.
function learn(data) {
  const seen = record(data);
  useFormats(data);
  if (!data.scanning) last = seen;
  else if (scanning !== true && last && !last.counts && last.time === seen.time) last = null;
  showScanning(data.scanning, seen.time);
  showLast();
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
  if (answer.ok) learn(answer.data);
  else if (scanning || stopped) sayFailure($('scan-status'), answer);
  schedule(scanning ? POLL_MS : LOOK_MS);
}

async function rescan() {
  const status = $('scan-status');
  if (scanning) return;
  await whileBusy($('rescan'), async () => {
    say(status, t('library.scanStarting'));
    const answer = await change('scan');
    if (!answer.ok) {
      sayFailure(status, answer, { retry: () => press($('rescan')) });
      return;
    }
    // Whether the answer holds DBINFO from before or after the new scan's
    // time stamp is open, so only a newer time counts as its start.
    showScanning(true, answer.data.Time);
    showLast();
    schedule(POLL_MS);
  });
  // whileBusy gave the button back; it stays unavailable while scanning.
  $('rescan').ariaDisabled = scanning;
}

export async function start() {
  const field = $('server-name');
  savesForm($('name-form'), $('save-name'), $('name-status'), {
    what: 'name',
    shown: () => ({ name: field.defaultValue }),
    mine: () => ({ name: field.value }),
    check: ({ name }) => name.trim() === '' && ['library.nameMissing', field],
    tag: () => nameTag,
    act: 'get',
    values: (data) => ({ name: data.name }),
    reread: (status) => readAndShow('get', status, (data, tag) => showName(data.name, tag)),
    done: 'library.nameSaved',
    label: () => t('library.name'),
  });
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
  // After a restore the field shows the name the NAS holds, unless it
  // holds a name typed and not saved.
  document.addEventListener(RESTORED, () => {
    const typed = field.value !== field.defaultValue && field.value;
    readAndShow('get', $('name-status'), (data, tag) => showName(data.name, tag, typed || data.name));
  });
  const shown = await readAndShow('get', $('name-status'), (data, tag) => {
    showName(data.name, tag);
    useFormats(data);
    last = record(data);
    showLast();
  });
  if (!shown) useFormats({});
  // The probe lists every process, the dearest read of all: it waits until
  // the data shows, so that it does not slow the page's opening.
  read('checkscanning').then((answer) => {
    if (answer.ok) learn(answer.data);
    else if (shown) sayFailure($('scan-status'), answer);
    schedule(answer.ok && answer.data.scanning ? POLL_MS : LOOK_MS);
  });
}
