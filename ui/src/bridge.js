// Access to the window shell's bridge (`window.lumaframe`). In a plain browser, where the shell is
// absent, commands reject with a clear text, events never arrive and secrets live in memory, so
// the page can still be looked at.

export const BRIDGE_MISSING = 'The Lumaframe bridge is not available: open this page in the Lumaframe app';
export const DEFAULT_SERVICE_BASE = 'https://api.lumaframe.app';

function shell() {
  return typeof window !== 'undefined' && window.lumaframe ? window.lumaframe : null;
}

export function hasBridge() {
  return shell() !== null;
}

export function invoke(name, args = {}) {
  const b = shell();
  if (!b || typeof b.invoke !== 'function') return Promise.reject(BRIDGE_MISSING);
  try {
    return Promise.resolve(b.invoke(name, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

export function listen(eventName, callback) {
  const b = shell();
  if (!b || typeof b.listen !== 'function') return () => {};
  return b.listen(eventName, callback);
}

const memorySecrets = new Map();

function secretStore() {
  const b = shell();
  return b && b.secrets ? b.secrets : null;
}

export const secrets = {
  async get(key) {
    const store = secretStore();
    if (!store) return memorySecrets.has(key) ? memorySecrets.get(key) : null;
    return store.get(key);
  },
  async set(key, value) {
    const store = secretStore();
    if (!store) {
      memorySecrets.set(key, value);
      return;
    }
    await store.set(key, value);
  },
  async remove(key) {
    const store = secretStore();
    if (!store) {
      memorySecrets.delete(key);
      return;
    }
    await store.remove(key);
  },
};

/** Base address of the maker's script service, without a trailing '/'. */
export function serviceBase() {
  const b = shell();
  const base = b && typeof b.serviceBase === 'string' && b.serviceBase ? b.serviceBase : DEFAULT_SERVICE_BASE;
  return base.replace(/\/+$/, '');
}

/** Native message box (returns at once in the app). */
export function messageBox(text) {
  window.alert(text);
}

/** Native question box; resolves with the choice (the shell's confirm is a promise). */
export async function questionBox(text) {
  return Boolean(await window.confirm(text));
}
