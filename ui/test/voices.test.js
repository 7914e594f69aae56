import { describe, expect, it } from 'vitest';
import { ALL_VOICES, VOICES, isKnownVoice, pickVoice, voiceLabel, voiceLanguage } from '../src/voices.js';
import { UI_LANGUAGE_CODES } from '../src/texts.js';

describe('voice table', () => {
  it('has 17 voices, a female voice first in every language', () => {
    expect(ALL_VOICES).toHaveLength(17);
    for (const code of UI_LANGUAGE_CODES) expect(VOICES[code][0].gender).toBe('female');
    expect(isKnownVoice('zh-CN-YunjianNeural')).toBe(true);
    expect(isKnownVoice('it-IT-ElsaNeural')).toBe(false);
  });
});

describe('voiceLanguage', () => {
  it.each([
    ['de-DE-TanjaNeural', 'de'],
    ['pt-BR-AntonioNeural', 'pt'],
    ['ZH-CN-XiaoxiaoNeural', 'zh'],
    ['it-IT-ElsaNeural', 'en'],
    ['', 'en'],
    [undefined, 'en'],
    ['ja', 'ja'],
  ])('%s -> %s', (id, lang) => expect(voiceLanguage(id)).toBe(lang));
});

describe('pickVoice', () => {
  it.each([
    ['de', 'zh-CN-YunjianNeural', 'de-DE-ChristophNeural'],
    ['zh', 'ja-JP-KeitaNeural', 'zh-CN-YunxiNeural'],
    ['ja', 'zh-CN-YunxiNeural', 'ja-JP-KeitaNeural'],
    ['fr', 'en-US-AriaNeural', 'fr-FR-DeniseNeural'],
    ['ko', 'unknown-voice', 'ko-KR-SunHiNeural'],
    ['es', undefined, 'es-ES-ElviraNeural'],
    ['it', 'en-US-GuyNeural', 'en-US-GuyNeural'],
    ['zh', 'zh-CN-YunjianNeural', 'zh-CN-YunxiNeural'],
  ])('language %s from %s -> %s', (lang, voice, expected) => expect(pickVoice(lang, voice)).toBe(expected));
});

describe('voiceLabel', () => {
  it('puts the gender word in parentheses after the name', () => {
    expect(voiceLabel('Álvaro', 'masculina')).toBe('Álvaro (masculina)');
  });
});
