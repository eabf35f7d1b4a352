// The one module that speaks to the settings program. Reads are GET,
// changes are POST form bodies; every answer is one JSON object.
const PROGRAM = '/cgi-bin/tallowcast.cgi';

export const SESSION_ENDED = 5000;

// The answer of one request: { ok, act, data, code }. `code` is the
// program's error_code, or 0 when the NAS gave no usable answer at all.
async function send(act, url, options) {
  const failed = { ok: false, act, code: 0 };
  let response;
  let data;
  try {
    response = await fetch(url, { ...options, credentials: 'same-origin', cache: 'no-store' });
    data = await response.json();
  } catch {
    return failed;
  }
  if (!response.ok || typeof data !== 'object' || data === null) return failed;
  if (data.success === true) return { ...failed, ok: true, data };
  const code = Number(data.error_code) || 0;
  if (code === SESSION_ENDED) document.dispatchEvent(new CustomEvent('session-ended'));
  return { ...failed, data, code };
}

// Every value is percent-encoded as UTF-8; one that is undefined or null is
// left out.
const form = (act, params) =>
  new URLSearchParams(Object.entries({ act, ...params }).filter(([, value]) => value != null));

export function read(act, params) {
  return send(act, `${PROGRAM}?${form(act, params)}`, { method: 'GET' });
}

export function change(act, params) {
  return send(act, PROGRAM, { method: 'POST', body: form(act, params) });
}
