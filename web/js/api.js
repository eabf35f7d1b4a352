// The one module that speaks to the settings program. Reads are GET,
// changes are POST form bodies; every answer is one JSON object. A request
// that has no answer after GIVE_UP_MS is given up, so that nothing waits
// for ever on a web server that hangs.
import { NO_ANSWER, SESSION_ENDED, TIMED_OUT } from './codes.js';

const PROGRAM = '/cgi-bin/tallowcast.cgi';
export const GIVE_UP_MS = 15000;

// The answer of one request: { ok, act, op, data, code }. `code` is the
// program's error_code, or NO_ANSWER or TIMED_OUT when the NAS gave no
// usable answer; `op` names the operation for its messages (the act, or
// for `set` what it changes).
async function send(act, op, url, options) {
  const failed = { ok: false, act, op, code: NO_ANSWER };
  let response;
  let data;
  try {
    const signal = AbortSignal.timeout(GIVE_UP_MS);
    response = await fetch(url, { ...options, signal, credentials: 'same-origin', cache: 'no-store' });
    data = await response.json();
  } catch (error) {
    return error?.name === 'TimeoutError' ? { ...failed, code: TIMED_OUT } : failed;
  }
  if (!response.ok || typeof data !== 'object' || data === null) return failed;
  if (data.success === true) return { ...failed, ok: true, data };
  const code = Number(data.error_code) || NO_ANSWER;
  if (code === SESSION_ENDED) document.dispatchEvent(new CustomEvent('session-ended'));
  return { ...failed, data, code };
}

// Every value is percent-encoded as UTF-8; one that is undefined or null is
// left out.
const form = (act, params) =>
  new URLSearchParams(Object.entries({ act, ...params }).filter(([, value]) => value != null));

export function read(act, params) {
  return send(act, act, `${PROGRAM}?${form(act, params)}`, { method: 'GET' });
}

// `op` as for the answer; the act itself unless given.
export function change(act, params, op = act) {
  return send(act, op, PROGRAM, { method: 'POST', body: form(act, params) });
}
