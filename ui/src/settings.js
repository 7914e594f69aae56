// The user's settings between runs. The record lives in local storage under `lmf-settings`;
// the API key never does: it goes to the shell's secret store and the stored field stays empty.
import { isKnownVoice, pickVoice, voiceLanguage } from './voices.js';

export const SETTINGS_KEY = 'lmf-settings';
export const API_KEY_SECRET = 'apiKey';

/** The seven fields, in the order they are written. */
export const SETTINGS_FIELDS = ['provider', 'apiKey', 'baseUrl', 'model', 'voice', 'template', 'aspectRatio'];

export const DEFAULT_SETTINGS = Object.freeze({
  provider: 'cloudflare',
  apiKey: '',
  baseUrl: '',
  model: '',
  voice: '',
  template: 'hero',
  aspectRatio: '9:16',
});

/** Reads the stored text: each field from it when present and not empty, else its default. */
export function parseSettings(text) {
  const settings = { ...DEFAULT_SETTINGS };
  let stored = null;
  try {
    stored = text == null ? null : JSON.parse(text);
  } catch {
    stored = null;
  }
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const field of SETTINGS_FIELDS) {
      const value = stored[field];
      if (value !== undefined && value !== null && value !== '') settings[field] = String(value);
    }
  }
  return settings;
}

/** The stored form: the seven fields in order, with the API key left empty. */
export function serializeSettings(settings) {
  const out = {};
  for (const field of SETTINGS_FIELDS) out[field] = field === 'apiKey' ? '' : settings[field] ?? DEFAULT_SETTINGS[field];
  return JSON.stringify(out);
}

/** The voice in force at start: a known voice of the UI language (the same gender where it can). */
export function startVoice(voice, uiLang) {
  let fixed = isKnownVoice(voice) ? voice : pickVoice(uiLang);
  if (voiceLanguage(fixed) !== uiLang) fixed = pickVoice(uiLang, fixed);
  return fixed;
}

/**
 * Loads the settings from `storage` with the voice fixed for `uiLang`. `legacyApiKey` carries a key
 * that an older version left in the clear, so the caller can move it into the secret store.
 */
export function loadSettings(storage, uiLang) {
  let text = null;
  try {
    text = storage.getItem(SETTINGS_KEY);
  } catch {
    text = null;
  }
  const settings = parseSettings(text);
  const legacyApiKey = settings.apiKey;
  settings.voice = startVoice(settings.voice, uiLang);
  return { settings, legacyApiKey };
}

export function storeSettings(storage, settings) {
  try {
    storage.setItem(SETTINGS_KEY, serializeSettings(settings));
  } catch {
    // Storage full or unavailable: the settings still hold for this run.
  }
}
