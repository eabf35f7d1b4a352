// The answers the page tells apart, by name, and what each one says to the
// owner: in general, and where one code means something particular for one
// operation. Only this module knows the program's error numbers.

// The page's own, for a request that got no usable answer.
export const NO_ANSWER = 0;
export const TIMED_OUT = -1;
// The program's.
export const SESSION_ENDED = 5000;
export const BAD_REQUEST = 5301;
export const REFUSED = 5302;
export const FILES = 5006;
export const IN_USE = 5008;
export const RESTART_FAILED = 5034;
export const COMMAND_FAILED = 5035;
export const READ_ONLY = 5051;
export const LAST_FOLDER = 5401;
export const NO_FOLDER = 5404;
export const NO_SUCH_CHANGE = 5405;
export const DAMAGED = 5406;
export const CHANGED_AGAIN = 5407;
export const CHANGED = 5412;

const WORDS = {
  [NO_ANSWER]: 'error.noAnswer',
  [TIMED_OUT]: 'error.timedOut',
  [BAD_REQUEST]: 'error.badRequest',
  [REFUSED]: 'error.refused',
  [FILES]: 'error.files',
  [IN_USE]: 'error.inUse',
  [RESTART_FAILED]: 'error.restartFailed',
  [COMMAND_FAILED]: 'error.commandFailed',
  [READ_ONLY]: 'error.readOnly',
  [LAST_FOLDER]: 'error.lastFolder',
  [NO_FOLDER]: 'error.noFolder',
  [NO_SUCH_CHANGE]: 'history.noSuchChange',
  [DAMAGED]: 'history.damaged',
  [CHANGED_AGAIN]: 'history.changedAgain',
  [CHANGED]: 'error.changed',
};

// By operation: the act, or for `set` the act and what it changes
// (`set:name`), looked up before the act alone. A `set` that cannot write
// the settings meets a held lock and a folder it may not write alike, and
// the answer does not tell which.
const BY_OPERATION = {
  scan: { [IN_USE]: 'error.scanStarting', [COMMAND_FAILED]: 'error.scanNotStarted' },
  checkname: { [IN_USE]: 'folders.nameTaken' },
  checkpath: { [IN_USE]: 'folders.pathTaken' },
  browse: { [REFUSED]: 'folders.pathRefused' },
  getlist: { [FILES]: 'devices.busy' },
  cleandevice: { [FILES]: 'devices.busy' },
  set: { [FILES]: 'error.notWritten' },
  restore: { [FILES]: 'error.notWritten', [CHANGED]: 'history.notRestored' },
  revert: { [FILES]: 'error.notWritten' },
  'set:name': { [REFUSED]: 'library.nameRefused' },
  'set:advanced': { [REFUSED]: 'advanced.refused' },
  'set:folder': { [REFUSED]: 'folders.pathRefused' },
  'set:devices': { [REFUSED]: 'devices.refused' },
};

// Failures that the same request may get past when it is sent again.
const PASSING = new Set([NO_ANSWER, TIMED_OUT, FILES, RESTART_FAILED, COMMAND_FAILED, CHANGED]);

export const mayRetry = (code) => PASSING.has(code);

// The catalogue key of what `answer` ({ act, op, code }) says to the
// owner; undefined for a code the page does not know.
export function messageKey({ act, op = act, code }) {
  return BY_OPERATION[op]?.[code] || BY_OPERATION[act]?.[code] || WORDS[code];
}
