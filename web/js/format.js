// Times, counts and durations in the page's language. The NAS's settings
// fix the order of a date and the clock:
//   DateFormat: 1 YYYY/MM/DD, 2 MM/DD/YYYY, 3 DD/MM/YYYY, else YYYY-MM-DD.
//   TimeFormat: 1 the 12-hour clock, else the 24-hour clock.
// Times are shown in the browser's time zone.
import { language, t } from './i18n.js';

const DATE_ORDERS = { 1: 'y/m/d', 2: 'm/d/y', 3: 'd/m/y' };

// The NAS's DateFormat and TimeFormat, as the library's first read gives
// them; `formatsKnown` settles once that read has answered, either way.
let formats = {};
let known;
export const formatsKnown = new Promise((resolve) => { known = resolve; });

export function useFormats(data) {
  formats = data;
  known();
}

function formatDate(date, dateFormat) {
  const parts = {};
  const digits = new Intl.DateTimeFormat(language(), { year: 'numeric', month: '2-digit', day: '2-digit' });
  for (const { type, value } of digits.formatToParts(date)) parts[type[0]] = value;
  return (DATE_ORDERS[dateFormat] || 'y-m-d').replace(/[ymd]/g, (part) => parts[part]);
}

function formatTime(date, timeFormat, second) {
  const twelve = timeFormat === 1;
  return new Intl.DateTimeFormat(language(), {
    hour: twelve ? 'numeric' : '2-digit', minute: '2-digit', second, hourCycle: twelve ? 'h12' : 'h23',
  }).format(date);
}

// Seconds since the epoch; 0 means it never happened. With `toTheSecond`,
// the clock shows seconds too, so that changes made in the same minute
// read apart.
export function formatMoment(seconds, toTheSecond = false) {
  if (!seconds) return t('library.never');
  const date = new Date(seconds * 1000);
  const time = formatTime(date, formats.TimeFormat, toTheSecond ? '2-digit' : undefined);
  return `${formatDate(date, formats.DateFormat)} ${time}`;
}

export function formatCount(value) {
  return new Intl.NumberFormat(language()).format(value);
}

// A span of whole seconds as a clock shows it, such as 0:07 or 1:05:09;
// never empty, whatever its length.
export function formatDuration(seconds) {
  const number = (value, digits = 1) =>
    new Intl.NumberFormat(language(), { minimumIntegerDigits: digits, useGrouping: false }).format(value);
  const [hours, minutes] = [Math.floor(seconds / 3600), Math.floor(seconds / 60) % 60];
  return `${hours ? `${number(hours)}:${number(minutes, 2)}` : number(minutes)}:${number(seconds % 60, 2)}`;
}
