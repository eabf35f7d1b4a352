// The one module that speaks to the settings program. Reads are GET,
// changes are POST form bodies; every answer is one JSON object, with the
// configuration's revision (ETag) when made from it. A request that has no
// answer after GIVE_UP_MS is given up, so that nothing waits for ever on a
// web server that hangs.
import { CHANGED, NO_ANSWER, SESSION_ENDED, TIMED_OUT } from './codes.js';

const PROGRAM = '/cgi-bin/tallowcast.cgi';
export const GIVE_UP_MS = 15000;

// The answer of one request: { ok, act, op, data, code, tag, change }.
// `code` is the program's error_code, or NO_ANSWER or TIMED_OUT when the NAS
// gave no usable answer; `op` names the operation for its messages (the act,
// or for `set` what it changes); `tag`, the revision; `change`, the number
// of the history's entry that a change wrote (undefined when it wrote none).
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
  const refused = response.status === 412 && data?.error_code === CHANGED;
  if ((!response.ok && !refused) || typeof data !== 'object' || data === null) return failed;
  const tag = response.headers.get('ETag');
  if (data.success === true) {
    return { ...failed, ok: true, data, tag, change: Number(response.headers.get('Tallowcast-Change')) || undefined };
  }
  const code = Number(data.error_code) || NO_ANSWER;
  if (code === SESSION_ENDED) document.dispatchEvent(new CustomEvent('session-ended'));
  return { ...failed, data, code, tag };
}

// Every value is percent-encoded as UTF-8; one that is undefined or null is
// left out.
const form = (act, params) =>
  new URLSearchParams(Object.entries({ act, ...params }).filter(([, value]) => value != null));

export function read(act, params) {
  return send(act, act, `${PROGRAM}?${form(act, params)}`, { method: 'GET' });
}

// `op` as for the answer; the act itself unless given. With `tag` (If-Match)
// it changes that revision only, else 412.
export function change(act, params, op = act, tag = null) {
  return send(act, op, PROGRAM, { method: 'POST', body: form(act, params), headers: tag ? { 'If-Match': tag } : {} });
}
