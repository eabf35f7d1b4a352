// The catalogue key of a plain message for every answer the program can
// give instead of success.
import { t } from './i18n.js';

const KNOWN = new Set([0, 5301, 5302, 5006, 5008, 5034, 5035, 5051, 5401, 5404]);

// Where one code means different things for different operations.
const BY_OPERATION = {
  'scan:5008': 'error.scanStarting',
  'scan:5035': 'error.scanNotStarted',
  'checkname:5008': 'folders.nameTaken',
  'checkpath:5008': 'folders.pathTaken',
};

// `special` maps codes to a section's own message keys.
export function messageFor(answer, special = {}) {
  const key = special[answer.code] || BY_OPERATION[`${answer.act}:${answer.code}`] ||
    (KNOWN.has(answer.code) ? `error.${answer.code}` : null);
  return key ? t(key) : t('error.other', { code: String(answer.code) });
}
