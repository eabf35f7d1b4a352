// The one module that speaks to the settings program. Reads are GET,
// changes are POST form bodies; every answer is one JSON object.
const PROGRAM = '/cgi-bin/tallowcast.cgi';

export const SESSION_ENDED = 5000;

// The answer of one request: { ok, data, code, message }. `code` is the
// program's error_code, or 0 when the NAS gave no usable answer at all.
async function send(act, url, options) {
  let response;
  try {
    response = await fetch(url, { ...options, credentials: 'same-origin', cache: 'no-store' });
  } catch {
    return { ok: false, act, code: 0, message: '' };
  }
  let data = null;
  try {
    data = await response.json();
  } catch {
    data = null;
  }
  if (!response.ok || data === null || typeof data !== 'object') {
    return { ok: false, act, code: 0, message: '' };
  }
  if (data.success === true) return { ok: true, act, data, code: 0, message: '' };
  const code = Number(data.error_code) || 0;
  if (code === SESSION_ENDED) document.dispatchEvent(new CustomEvent('session-ended'));
  return { ok: false, act, data, code, message: String(data.error_msg || '') };
}

function form(act, params) {
  const body = new URLSearchParams({ act });
  for (const [name, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) body.append(name, String(value));
  }
  return body;
}

// A read: every value is percent-encoded as UTF-8 by URLSearchParams.
export function read(act, params = {}) {
  return send(act, `${PROGRAM}?${form(act, params)}`, { method: 'GET' });
}

// A change, sent as an application/x-www-form-urlencoded body.
export function change(act, params = {}) {
  return send(act, PROGRAM, { method: 'POST', body: form(act, params) });
}
