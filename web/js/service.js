// Service: restarting the media server and confirming that it is back
// (running again, started after it was asked to restart, and answering on
// its port), the bar on top that says which saved changes wait for a
// restart (one line on a phone, its details on demand), and the warning
// that stays there, with every saving control held back, while the app
// lies on a read-only volume.
import { change, read } from './api.js';
import { READ_ONLY } from './codes.js';
import { listOf, ready } from './i18n.js';
import {
  $, afterConfirming, holdSaving, NEEDS_RESTART, NOT_WRITTEN, say, sayFailure, t,
} from './ui.js';

// What waits survives a reload of the page, not the browser's session.
const WAITING = 'tallowcast.waiting';
const KINDS = ['name', 'advanced', 'devices'];
const LOOK_MS = 15000;
// How often, and how long, the page asks whether the media server is back.
const BACK_POLL_MS = 2000;
const BACK_WITHIN_MS = 90000;

const waiting = new Set();
let volumeTimer = null;

function remember() {
  try {
    sessionStorage.setItem(WAITING, JSON.stringify([...waiting]));
  } catch {
    // Without storage the bar lasts for this load only.
  }
}

function recall() {
  try {
    for (const kind of JSON.parse(sessionStorage.getItem(WAITING)) || []) {
      if (KINDS.includes(kind)) waiting.add(kind);
    }
  } catch {
    // Nothing remembered.
  }
}

// `open` shows the bar's whole text on a phone too.
function openBar(open) {
  $('waiting').classList.toggle('open', open);
  $('waiting-more').ariaExpanded = open;
}

// What waits for a restart, as a list in words.
const waitingList = () => listOf(KINDS.filter((kind) => waiting.has(kind)).map((kind) => t(`restart.${kind}`)));

function showBar() {
  $('waiting').hidden = waiting.size === 0;
  $('waiting-restart').hidden = false;
  $('waiting-close').hidden = true;
  $('waiting-more').hidden = false;
  openBar(false);
  say($('waiting-text'), t('restart.waiting', { list: waitingList() }));
}

const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Asks until the media server runs since later than `before` (serverstatus
// before the restart) and answers; says so, naming `list`, what took
// effect, or after BACK_WITHIN_MS what to check.
async function confirmBack(status, before, list) {
  const until = Date.now() + BACK_WITHIN_MS;
  let now = before;
  while (Date.now() < until) {
    await pause(BACK_POLL_MS);
    const answer = await read('serverstatus');
    if (!answer.ok) continue;
    now = answer.data;
    if (now.running && now.answers && (!before.running || now.since > before.since)) {
      say(status, list ? t('restart.backWith', { list }) : t('restart.back'), 'done');
      return;
    }
  }
  say(status, t('restart.notBack', { seconds: BACK_WITHIN_MS / 1000, port: String(now?.port ?? '') }), 'error');
}

// Asks for a restart; the answer is said in `status`, or in the bar when
// it was asked from there.
async function restart(button, fromBar) {
  const status = fromBar ? $('waiting-text') : $('service-status');
  await afterConfirming(button, {
    title: t('restart.title'),
    text: t('restart.text'),
    yes: t('restart.yes'),
  }, async () => {
    if (fromBar) openBar(true);
    say(status, t('restart.asking'));
    const before = await read('serverstatus');
    const answer = await change('restart');
    if (!answer.ok) {
      sayFailure(status, answer);
      return;
    }
    const list = waiting.size > 0 && waitingList();
    waiting.clear();
    remember();
    if (fromBar) {
      $('waiting-restart').hidden = true;
      $('waiting-more').hidden = true;
      $('waiting-close').hidden = false;
      $('waiting-close').focus();
    } else {
      $('waiting').hidden = true;
    }
    say(status, t('restart.asked'));
    await confirmBack(status, before.ok ? before.data : {}, list);
  });
}

// Whether the app's volume is read-only, from check_volume's answer: while
// it is, the warning stays, nothing offers to save, and the page looks
// again now and then, so that all comes back once the volume is writable.
function showVolume(answer) {
  const readOnly = answer.code === READ_ONLY;
  $('read-only').hidden = !readOnly;
  holdSaving(readOnly);
  clearTimeout(volumeTimer);
  if (readOnly) volumeTimer = setTimeout(checkVolume, LOOK_MS);
  else if (!answer.ok) sayFailure($('service-status'), answer);
}

async function checkVolume() {
  showVolume(await read('check_volume'));
}

// Keeps headings and focused controls clear of the bars on top, however
// high they are. On a phone only the restart bar stays there.
function keepClearOfBanners() {
  const banners = document.querySelector('.banners');
  const observer = new ResizeObserver(() => {
    const staying = getComputedStyle(banners).display === 'contents' ? $('waiting') : banners;
    document.documentElement.style.setProperty('--banners', `${staying.offsetHeight}px`);
  });
  observer.observe(banners);
  observer.observe($('waiting'));
}

export async function start() {
  keepClearOfBanners();
  $('restart').onclick = () => restart($('restart'), false);
  $('waiting-restart').onclick = () => restart($('waiting-restart'), true);
  $('waiting-more').onclick = () => openBar($('waiting-more').ariaExpanded !== 'true');
  $('waiting-close').onclick = () => {
    $('waiting').hidden = true;
    $('page-title').focus();
  };
  document.addEventListener(NEEDS_RESTART, (event) => {
    waiting.add(event.detail);
    remember();
    showBar();
  });
  // A change that could not be written may have met a volume that went
  // read-only meanwhile.
  document.addEventListener(NOT_WRITTEN, checkVolume);
  document.addEventListener('session-ended', () => clearTimeout(volumeTimer));
  const volume = read('check_volume');
  recall();
  const [answer] = await Promise.all([volume, ready]);
  if (waiting.size > 0) showBar();
  showVolume(answer);
}
