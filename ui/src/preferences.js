// UI language, settings and voice choice as the page shows and keeps them.
import { state } from './state.js';
import {
  UI_LANGUAGES,
  DEFAULT_CHAT_BASE_URL,
  DEFAULT_CHAT_MODEL,
  chooseStartLanguage,
  currentUiLanguage,
  translate,
  useUiLanguage,
} from './texts.js';
import { VOICES, voiceLabel } from './voices.js';
import { API_KEY_SECRET, loadSettings, storeSettings } from './settings.js';
import { secrets } from './bridge.js';
import { applyTexts, byId, el } from './dom.js';

const LANG_KEY = 'lmf-lang';

function storage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function detectUiLanguage() {
  let stored = null;
  try {
    stored = storage()?.getItem(LANG_KEY) ?? null;
  } catch {
    stored = null;
  }
  return chooseStartLanguage(stored, navigator.language);
}

export function setUiLanguage(code) {
  const inForce = useUiLanguage(code);
  try {
    storage()?.setItem(LANG_KEY, inForce);
  } catch {
    // Not remembered; the language still holds for this run.
  }
  document.documentElement.lang = inForce;
  return inForce;
}

/** Applies the text table to the whole page, with the own-endpoint defaults in the placeholders. */
export function applyPageTexts() {
  applyTexts(document, { url: DEFAULT_CHAT_BASE_URL, model: DEFAULT_CHAT_MODEL });
}

export function fillLangSelect() {
  const select = byId('langSelect');
  select.replaceChildren(
    ...UI_LANGUAGES.map(({ code, name }) => {
      const option = el('option', '', name);
      option.value = code;
      return option;
    }),
  );
  select.value = currentUiLanguage();
}

export function fillVoiceSelect() {
  const select = byId('voiceSelect');
  const groups = UI_LANGUAGES.map(({ code, name }) => {
    const group = document.createElement('optgroup');
    group.label = name;
    for (const voice of VOICES[code]) {
      const option = el('option', '', voiceLabel(voice.name, translate(`voice.${voice.gender}`)));
      option.value = voice.id;
      group.appendChild(option);
    }
    return group;
  });
  select.replaceChildren(...groups);
  select.value = state.voice;
}

// What the secret store holds for the API key, so that saving writes it only when it changed.
let storedApiKey = '';

/** Writes `lmf-settings` (API key left empty) and keeps the key itself in the secret store. */
export function saveSettings() {
  const store = storage();
  if (store) storeSettings(store, state);
  if (state.apiKey !== storedApiKey) {
    storedApiKey = state.apiKey;
    const done = storedApiKey ? secrets.set(API_KEY_SECRET, storedApiKey) : secrets.remove(API_KEY_SECRET);
    done.catch(() => {});
  }
}

/** Loads the settings for the UI language in force; the API key follows from the secret store. */
export function initSettings() {
  const { settings, legacyApiKey } = loadSettings(storage() ?? { getItem: () => null }, currentUiLanguage());
  Object.assign(state, settings, { apiKey: '' });
  if (legacyApiKey) {
    // A key that an older version stored in the clear moves into the secret store.
    state.apiKey = legacyApiKey;
    saveSettings();
    return;
  }
  secrets
    .get(API_KEY_SECRET)
    .then((key) => {
      if (!key || state.apiKey) return;
      state.apiKey = key;
      storedApiKey = key;
      const input = byId('apiKeyInput');
      if (input && !input.value) input.value = key;
    })
    .catch(() => {});
}

export function showProviderFields() {
  if (state.provider === 'cloudflare') {
    byId('byokSettings').classList.add('hidden');
    return;
  }
  byId('byokSettings').classList.remove('hidden');
  byId('apiKeyInput').value = state.apiKey;
  byId('baseUrlInput').value = state.baseUrl;
  byId('modelInput').value = state.model;
}

/** Checks the radio of `group` that carries `value`. */
export function checkRadio(group, value) {
  for (const radio of document.querySelectorAll(`input[name="${group}"]`)) radio.checked = radio.value === value;
}

export function checkedRadio(group) {
  return document.querySelector(`input[name="${group}"]:checked`)?.value ?? null;
}
