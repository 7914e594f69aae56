// Sign-in to the maker's script service by an e-mail code: input checks, the stored record and
// the four service calls. No DOM here; the calls take the fetch function to use.
// The token itself lives in the shell's secret store, never in local storage.

export const AUTH_KEY = 'lmf-auth';
export const TOKEN_SECRET = 'authToken';

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;
export const CODE_PATTERN = /^\d{6}$/;

export function normalizeEmail(text) {
  return String(text ?? '').trim().toLowerCase();
}

export function isValidEmail(address) {
  return EMAIL_PATTERN.test(address);
}

export function normalizeCode(text) {
  return String(text ?? '').trim();
}

export function isValidCode(code) {
  return CODE_PATTERN.test(code);
}

export function signedOutState() {
  return { token: null, email: null, challengeId: null };
}

/** Reads the stored record; anything unreadable gives null (signed out). */
export function parseAuth(text) {
  if (text == null) return null;
  try {
    const stored = JSON.parse(text);
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return null;
    const field = (v) => (v === undefined || v === null ? null : String(v));
    return { token: field(stored.token), email: field(stored.email), challengeId: field(stored.challengeId) };
  } catch {
    return null;
  }
}

/** The stored form: the three keys, with the token always left out (null). */
export function serializeAuth(auth) {
  return JSON.stringify({ token: null, email: auth.email ?? null, challengeId: auth.challengeId ?? null });
}

/** The text of a failure, as the page shows it. */
export function failureText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/**
 * POSTs a JSON body and reads the answer as JSON. A status outside 2xx fails with the answer's
 * `error`, or with `fallbackError` when it has none.
 */
export async function postJson(fetchImpl, base, path, body, fallbackError) {
  const response = await fetchImpl(`${base}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const data = await response.json();
  if (!response.ok) {
    const error = data && typeof data === 'object' ? data.error : undefined;
    throw new Error(error ? String(error) : fallbackError);
  }
  return data ?? {};
}

export function sendCode(fetchImpl, base, email) {
  return postJson(fetchImpl, base, '/auth/send-code', { email }, 'send failed');
}

export function verifyCode(fetchImpl, base, challengeId, code) {
  return postJson(fetchImpl, base, '/auth/verify', { challengeId, code }, 'verify failed');
}

/**
 * Asks whether a stored sign-in still holds. Answers { state: 'valid', email }, { state: 'refused' }
 * or { state: 'unknown' } (no answer, or a 2xx answer that is not JSON: keep the stored sign-in).
 */
export async function checkSession(fetchImpl, base, token) {
  let response;
  try {
    response = await fetchImpl(`${base}/auth/me`, { headers: { Authorization: `Bearer ${token}` } });
  } catch {
    return { state: 'unknown' };
  }
  if (!response.ok) return { state: 'refused' };
  let data;
  try {
    data = await response.json();
  } catch {
    return { state: 'unknown' };
  }
  if (data && data.ok === true) return { state: 'valid', email: data.email == null ? null : String(data.email) };
  return { state: 'refused' };
}

/** Tells the service to end the session; its answer and any failure are ignored. */
export async function signOutRemote(fetchImpl, base, token) {
  try {
    await fetchImpl(`${base}/auth/logout`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
  } catch {
    // The page signs out anyway.
  }
}
