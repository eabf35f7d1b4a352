// A plain message for every answer the program can give instead of success.

const BY_CODE = {
  0: 'The NAS could not be reached or gave no usable answer. Check the connection and try again.',
  5000: 'Your session has ended. Sign in to the NAS again, then reopen this page.',
  5301: 'The NAS did not understand the request. Reload the page and try again.',
  5302: 'The NAS did not accept a value. Check what you entered and try again.',
  5006: 'The settings files are busy or could not be read. Wait a moment and try again.',
  5008: 'This is in use already.',
  5034: 'The media server could not be restarted. Wait a moment and try again.',
  5035: 'The NAS could not look for a running library scan. Wait a moment and try again.',
  5051: 'The app is installed on a read-only volume, so settings cannot be saved. Make the volume writable on the NAS.',
  5401: 'At least one shared folder must remain, so the last one cannot be deleted.',
};

// Where one code means different things for different operations.
const BY_OPERATION = {
  'scan:5008': 'A library scan is being started already. Its progress shows here in a moment.',
  'scan:5035': 'The library scan could not be started. Wait a moment and try again.',
  'checkname:5008': 'A shared folder has this name already.',
  'checkpath:5008': 'This path is shared already.',
};

const DEVICE_FILE = 'The list of devices is busy or could not be read. Wait a moment and try again.';

// `special` gives a section's own words for some codes.
export function messageFor(answer, special = {}) {
  if (answer.code === 5006 && answer.message.includes('IPFILETER')) return DEVICE_FILE;
  return special[answer.code] ||
    BY_OPERATION[`${answer.act}:${answer.code}`] ||
    BY_CODE[answer.code] ||
    `The NAS answered with error ${answer.code}. Try again, or reload the page.`;
}
