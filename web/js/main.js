// Starts every section at once. Their first reads left with the page's
// files (index.html preloads them); each section shows its data once its
// answer and the page's texts are in. The mark "tallowcast:shown" tells
// when every section shows its data.
import * as advanced from './advanced.js';
import * as folders from './folders.js';
import * as history from './history.js';
import * as library from './library.js';
import * as renderers from './renderers.js';
import * as saving from './saving.js';
import * as service from './service.js';

// An ended session: one banner with the way to sign in again, and nothing
// left to send.
document.addEventListener('session-ended', () => {
  document.getElementById('session-ended').hidden = false;
  for (const control of document.querySelectorAll('main :is(button, input, select), #waiting button')) {
    control.disabled = true;
  }
});

saving.start();
Promise.all([library, folders, advanced, renderers, history, service].map((section) => section.start()))
  .finally(() => performance.mark('tallowcast:shown'));
