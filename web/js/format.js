// Times as the NAS shows them, in the browser's time zone.
//   DateFormat: 1 YYYY/MM/DD, 2 MM/DD/YYYY, 3 DD/MM/YYYY, else YYYY-MM-DD.
//   TimeFormat: 1 the 12-hour clock with AM/PM, else the 24-hour clock.

const two = (n) => String(n).padStart(2, '0');

export function formatDate(date, dateFormat) {
  const y = String(date.getFullYear()).padStart(4, '0');
  const m = two(date.getMonth() + 1);
  const d = two(date.getDate());
  switch (dateFormat) {
    case 1: return `${y}/${m}/${d}`;
    case 2: return `${m}/${d}/${y}`;
    case 3: return `${d}/${m}/${y}`;
    default: return `${y}-${m}-${d}`;
  }
}

export function formatTime(date, timeFormat) {
  const minutes = two(date.getMinutes());
  if (timeFormat !== 1) return `${two(date.getHours())}:${minutes}`;
  const hours = date.getHours() % 12 || 12;
  return `${hours}:${minutes} ${date.getHours() < 12 ? 'AM' : 'PM'}`;
}

// Seconds since the epoch; 0 means it never happened.
export function formatMoment(seconds, dateFormat, timeFormat) {
  if (!seconds) return 'never';
  const date = new Date(seconds * 1000);
  return `${formatDate(date, dateFormat)} ${formatTime(date, timeFormat)}`;
}
