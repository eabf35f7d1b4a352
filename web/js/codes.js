// The answers the page tells apart, by name, and what each one says to the
// owner: in general, and where one code means something particular for one
// operation. Only this module knows the program's error numbers.

// The page's own, for a request that got no usable answer.
export const NO_ANSWER = 0;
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

const WORDS = {
  [NO_ANSWER]: 'error.noAnswer',
  [BAD_REQUEST]: 'error.badRequest',
  [REFUSED]: 'error.refused',
  [FILES]: 'error.files',
  [IN_USE]: 'error.inUse',
  [RESTART_FAILED]: 'error.restartFailed',
  [COMMAND_FAILED]: 'error.commandFailed',
  [READ_ONLY]: 'error.readOnly',
  [LAST_FOLDER]: 'error.lastFolder',
  [NO_FOLDER]: 'error.noFolder',
};

// By operation: the act, or for `set` the act and what it changes
// (`set:name`), looked up before the act alone.
const BY_OPERATION = {
  scan: { [IN_USE]: 'error.scanStarting', [COMMAND_FAILED]: 'error.scanNotStarted' },
  checkname: { [IN_USE]: 'folders.nameTaken' },
  checkpath: { [IN_USE]: 'folders.pathTaken' },
  browse: { [REFUSED]: 'folders.pathRefused' },
  getlist: { [FILES]: 'devices.busy' },
  cleandevice: { [FILES]: 'devices.busy' },
  'set:name': { [REFUSED]: 'library.nameRefused' },
  'set:advanced': { [REFUSED]: 'advanced.refused' },
  'set:folder': { [REFUSED]: 'folders.pathRefused' },
  'set:devices': { [FILES]: 'devices.busy', [REFUSED]: 'devices.refused' },
};

// The catalogue key of what `answer` ({ act, op, code }) says to the
// owner; undefined for a code the page does not know.
export function messageKey({ act, op = act, code }) {
  return BY_OPERATION[op]?.[code] || BY_OPERATION[act]?.[code] || WORDS[code];
}
