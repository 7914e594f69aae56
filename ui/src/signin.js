// The Account card: sign-in by an e-mail code, session restore, resend countdown, sign-out and
// the gate in front of the AI script.
import { state } from './state.js';
import { translate } from './texts.js';
import {
  AUTH_KEY,
  TOKEN_SECRET,
  checkSession,
  failureText,
  isValidCode,
  isValidEmail,
  normalizeCode,
  normalizeEmail,
  parseAuth,
  sendCode,
  serializeAuth,
  signOutRemote,
  signedOutState,
  verifyCode,
} from './auth.js';
import { messageBox, secrets, serviceBase } from './bridge.js';
import { addLog, byId, hide, setBusy, show, writeText } from './dom.js';

const RESEND_SECONDS = 60;
const RING_MS = 2600;

const pageFetch = (...args) => window.fetch(...args);

function readStoredAuth() {
  try {
    return parseAuth(window.localStorage.getItem(AUTH_KEY));
  } catch {
    return null;
  }
}

function storeAuth() {
  try {
    window.localStorage.setItem(AUTH_KEY, serializeAuth(state.auth));
  } catch {
    // Not remembered; the sign-in still holds for this run.
  }
  const { token } = state.auth;
  (token ? secrets.set(TOKEN_SECRET, token) : secrets.remove(TOKEN_SECRET)).catch(() => {});
}

export function isSignedIn() {
  return Boolean(state.auth.token);
}

export function showSignInState() {
  if (isSignedIn()) {
    hide('loginForm');
    show('loggedCard');
    byId('loginEmailLabel').textContent = state.auth.email ?? '—';
    return;
  }
  show('loginForm');
  hide('loggedCard');
  hide('codeRow');
  byId('loginCode').value = '';
}

export function clearSignIn() {
  state.auth = signedOutState();
  try {
    window.localStorage.removeItem(AUTH_KEY);
  } catch {
    // Nothing stored to remove.
  }
  secrets.remove(TOKEN_SECRET).catch(() => {});
  showSignInState();
}

let countdownTimer = null;
// What the resend button says, kept as a text key so that it follows a change of UI language.
let resendLabel = { key: 'account.resendIn', params: { s: RESEND_SECONDS } };

/** Writes the resend button's label in the UI language in force. */
export function showResendLabel() {
  writeText(byId('resendBtn'), translate(resendLabel.key, resendLabel.params));
}

export function startResendCountdown(seconds) {
  const button = byId('resendBtn');
  if (countdownTimer !== null) clearInterval(countdownTimer);
  let left = seconds;
  button.disabled = true;
  resendLabel = { key: 'account.resendIn', params: { s: left } };
  showResendLabel();
  countdownTimer = setInterval(() => {
    left -= 1;
    if (left <= 0) {
      clearInterval(countdownTimer);
      countdownTimer = null;
      button.disabled = false;
      resendLabel = { key: 'account.resendNow' };
    } else {
      resendLabel = { key: 'account.resendIn', params: { s: left } };
    }
    showResendLabel();
  }, 1000);
}

async function onSendCode() {
  const address = normalizeEmail(byId('loginEmail').value);
  if (!isValidEmail(address)) {
    messageBox(translate('alert.badEmail'));
    return;
  }
  setBusy('sendCodeBtn', true);
  try {
    const answer = await sendCode(pageFetch, serviceBase(), address);
    state.auth.challengeId = answer.challengeId == null ? null : String(answer.challengeId);
    show('codeRow');
    const code = byId('loginCode');
    code.value = '';
    code.focus();
    addLog(`📧 Verification code sent to ${address}`);
    startResendCountdown(RESEND_SECONDS);
  } catch (error) {
    const text = failureText(error);
    if (text.startsWith('auth_not_configured')) messageBox(translate('alert.authNotConfigured'));
    else messageBox(translate('alert.sendFail', { e: text }));
  } finally {
    setBusy('sendCodeBtn', false);
  }
}

async function onVerifyCode() {
  const code = normalizeCode(byId('loginCode').value);
  if (!isValidCode(code)) {
    messageBox(translate('alert.badCode'));
    return;
  }
  setBusy('verifyCodeBtn', true);
  try {
    const answer = await verifyCode(pageFetch, serviceBase(), state.auth.challengeId, code);
    state.auth = {
      token: answer.token == null ? null : String(answer.token),
      email: answer.email == null ? null : String(answer.email),
      challengeId: null,
    };
    storeAuth();
    showSignInState();
    addLog(`✅ Signed in: ${state.auth.email ?? ''}`);
  } catch (error) {
    messageBox(translate('alert.verifyFail', { e: failureText(error) }));
  } finally {
    setBusy('verifyCodeBtn', false);
  }
}

async function onSignOut() {
  await signOutRemote(pageFetch, serviceBase(), state.auth.token);
  clearSignIn();
  addLog('👋 Signed out');
}

async function restoreSession() {
  const answer = await checkSession(pageFetch, serviceBase(), state.auth.token);
  if (answer.state === 'valid') {
    state.auth.email = answer.email;
    storeAuth();
    showSignInState();
    addLog(`🔐 Session restored: ${answer.email ?? ''}`);
  } else if (answer.state === 'refused') {
    clearSignIn();
  }
}

/** Restores a stored sign-in (the token from the secret store) and binds the card's buttons. */
export async function initSignIn() {
  byId('sendCodeBtn').addEventListener('click', onSendCode);
  byId('verifyCodeBtn').addEventListener('click', onVerifyCode);
  byId('resendBtn').addEventListener('click', onSendCode);
  byId('logoutBtn').addEventListener('click', onSignOut);
  showResendLabel();

  const stored = readStoredAuth();
  if (!stored) {
    showSignInState();
    secrets.remove(TOKEN_SECRET).catch(() => {});
    return;
  }
  state.auth = { ...stored, token: null };
  if (stored.token) {
    // An older version kept the token in the clear: move it into the secret store.
    state.auth.token = stored.token;
    storeAuth();
  } else {
    try {
      state.auth.token = (await secrets.get(TOKEN_SECRET)) || null;
    } catch {
      state.auth.token = null;
    }
  }
  if (state.auth.token) restoreSession();
  showSignInState();
}

/** Points the user at the Account card when the AI script needs a sign-in. */
export function requireSignIn() {
  addLog('⚠️ Login required for AI script — highlighting Account card');
  const card = byId('loginCard');
  card.classList.add('login-ring');
  setTimeout(() => card.classList.remove('login-ring'), RING_MS);
  byId('loginEmail').focus();
  messageBox(translate('alert.loginRequired'));
}
