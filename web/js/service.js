// Service: restarting the media server, and the warning that stays on top
// of the page while the app lies on a read-only volume.
import { change, read } from './api.js';
import { afterConfirming, say, sayFailure } from './ui.js';

const READ_ONLY = 5051;
const $ = (id) => document.getElementById(id);

async function restart() {
  const status = $('service-status');
  await afterConfirming($('restart'), {
    title: 'Restart the media server?',
    text: 'Playback on your devices stops for a moment while it restarts.',
    yes: 'Restart',
  }, async () => {
    say(status, 'Restarting the media server…');
    const answer = await change('restart');
    if (!answer.ok) sayFailure(status, answer);
    else say(status, 'The media server has restarted.', 'done');
  });
}

export async function start() {
  $('restart').addEventListener('click', restart);
  const answer = await read('check_volume');
  if (answer.code === READ_ONLY) $('read-only').hidden = false;
  else if (!answer.ok) sayFailure($('service-status'), answer);
}
