import { describe, expect, it } from 'vitest';
import {
  DEFAULT_SETTINGS,
  SETTINGS_KEY,
  loadSettings,
  parseSettings,
  serializeSettings,
  startVoice,
  storeSettings,
} from '../src/settings.js';

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    removeItem: (k) => data.delete(k),
    data,
  };
}

describe('parseSettings', () => {
  it('keeps defaults for unreadable, missing or empty fields', () => {
    expect(parseSettings(null)).toEqual(DEFAULT_SETTINGS);
    expect(parseSettings('{not json')).toEqual(DEFAULT_SETTINGS);
    expect(parseSettings('[1,2]')).toEqual(DEFAULT_SETTINGS);
    expect(parseSettings('{"template":"","aspectRatio":"4:5","provider":"byok"}')).toEqual({
      ...DEFAULT_SETTINGS, template: 'hero', aspectRatio: '4:5', provider: 'byok',
    });
  });
});

describe('serializeSettings', () => {
  it('writes the seven keys in order and never the API key', () => {
    const text = serializeSettings({ ...DEFAULT_SETTINGS, apiKey: 'sk-secret', voice: 'en-US-GuyNeural' });
    expect(text).not.toContain('sk-secret');
    expect(Object.keys(JSON.parse(text))).toEqual(['provider', 'apiKey', 'baseUrl', 'model', 'voice', 'template', 'aspectRatio']);
    expect(JSON.parse(text).apiKey).toBe('');
  });
});

describe('startVoice', () => {
  it.each([
    ['zh-CN-YunjianNeural', 'de', 'de-DE-ChristophNeural'],
    ['nope', 'ja', 'ja-JP-NanamiNeural'],
    ['', 'en', 'en-US-AriaNeural'],
    ['pt-BR-AntonioNeural', 'pt', 'pt-BR-AntonioNeural'],
  ])('stored %s with UI %s -> %s', (voice, ui, expected) => expect(startVoice(voice, ui)).toBe(expected));
});

describe('loadSettings / storeSettings', () => {
  it('round-trips through storage with the API key kept out', () => {
    const storage = memoryStorage();
    storeSettings(storage, { ...DEFAULT_SETTINGS, apiKey: 'k1', model: 'm', voice: 'fr-FR-HenriNeural' });
    expect(storage.data.get(SETTINGS_KEY)).not.toContain('k1');
    const { settings, legacyApiKey } = loadSettings(storage, 'fr');
    expect(settings).toMatchObject({ model: 'm', voice: 'fr-FR-HenriNeural', apiKey: '' });
    expect(legacyApiKey).toBe('');
  });

  it('reports a key stored in the clear by an older version', () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: '{"apiKey":"old","voice":"en-US-GuyNeural"}' });
    const { settings, legacyApiKey } = loadSettings(storage, 'ko');
    expect(legacyApiKey).toBe('old');
    expect(settings.voice).toBe('ko-KR-InJoonNeural');
  });

  it('survives a storage that throws', () => {
    const broken = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('full'); } };
    expect(loadSettings(broken, 'en').settings.template).toBe('hero');
    expect(() => storeSettings(broken, DEFAULT_SETTINGS)).not.toThrow();
  });
});
