// Library: the server name, the last scan's time and counts, and rescans.
import { change, read, SESSION_ENDED } from './api.js';
import { formatMoment } from './format.js';
import { readAndShow, say, sayFailure, whileBusy } from './ui.js';

const POLL_MS = 3000;

const $ = (id) => document.getElementById(id);
let polling = null;

function count(text) {
  return /^\d+$/.test(text) ? Number(text).toLocaleString('en-US') : 'not counted yet';
}

// Shows a "get" or "checkscanning" answer (the latter spells Time "time").
function show(data) {
  const time = data.Time ?? data.time;
  $('last-scan').textContent = formatMoment(time, data.DateFormat, data.TimeFormat);
  $('count-music').textContent = count(data.Music);
  $('count-photo').textContent = count(data.Photo);
  $('count-video').textContent = count(data.Video);
}

function showName(name) {
  $('server-name').value = name;
  $('server-name').defaultValue = name;
}

const reload = (status) => readAndShow('get', status, (data) => {
  showName(data.name);
  show(data);
});

function showScanning(running) {
  $('scan-running').hidden = !running;
  $('library').setAttribute('aria-busy', String(running));
}

async function poll() {
  const status = $('library-status');
  const answer = await read('checkscanning');
  if (!answer.ok) {
    sayFailure(status, answer);
    if (answer.code !== SESSION_ENDED) polling = setTimeout(poll, POLL_MS);
    else showScanning(false);
    return;
  }
  show(answer.data);
  if (answer.data.scanning) {
    polling = setTimeout(poll, POLL_MS);
    return;
  }
  polling = null;
  showScanning(false);
  say(status, 'The library scan has finished.', 'done');
}

function watchScan() {
  showScanning(true);
  if (polling === null) polling = setTimeout(poll, POLL_MS);
}

async function saveName(event) {
  event.preventDefault();
  const status = $('library-status');
  const name = $('server-name').value;
  if (name.trim() === '') {
    say(status, 'Enter a server name.', 'error');
    $('server-name').focus();
    return;
  }
  await whileBusy($('save-name'), async () => {
    say(status, 'Saving the server name…');
    const answer = await change('set', { name });
    // The field shows the name the NAS holds: the last one read, until it
    // has been read again.
    if (!answer.ok) showName($('server-name').defaultValue);
    const shown = await reload(status);
    if (!answer.ok) sayFailure(status, answer);
    else if (shown) say(status, 'The server name is saved.', 'done');
  });
}

async function rescan() {
  const status = $('library-status');
  await whileBusy($('rescan'), async () => {
    say(status, 'Starting a library scan…');
    const answer = await change('scan');
    if (!answer.ok) {
      sayFailure(status, answer);
      return;
    }
    if (answer.data.scanning) {
      say(status, 'A library scan is running already.');
    } else {
      show(answer.data);
      say(status, 'The library scan has started. Counts update when it ends.');
    }
    watchScan();
  });
}

export async function start() {
  $('name-form').addEventListener('submit', saveName);
  $('rescan').addEventListener('click', rescan);
  const status = $('library-status');
  if (!(await reload(status))) return;
  say(status, '');
  const answer = await read('checkscanning');
  if (answer.ok && answer.data.scanning) {
    say(status, 'A library scan is running.');
    watchScan();
  }
}
