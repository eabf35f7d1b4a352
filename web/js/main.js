// Starts every section at once; each shows its data as soon as its own
// request answers.
import * as advanced from './advanced.js';
import * as folders from './folders.js';
import * as library from './library.js';
import * as renderers from './renderers.js';
import * as service from './service.js';

document.addEventListener('session-ended', () => {
  document.getElementById('session-ended').hidden = false;
});

for (const section of [library, folders, advanced, renderers, service]) section.start();
