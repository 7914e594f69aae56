// The speech service's voices and the rules that tie a voice to a language. Pure module.
import { UI_LANGUAGE_CODES, isUiLanguage } from './texts.js';

/** Voices by UI language; within a language the first voice is female. */
export const VOICES = {
  en: [
    { id: 'en-US-AriaNeural', name: 'Aria', gender: 'female' },
    { id: 'en-US-GuyNeural', name: 'Guy', gender: 'male' },
  ],
  zh: [
    { id: 'zh-CN-XiaoxiaoNeural', name: '晓晓', gender: 'female' },
    { id: 'zh-CN-YunxiNeural', name: '云希', gender: 'male' },
    { id: 'zh-CN-YunjianNeural', name: '云健', gender: 'male' },
  ],
  ja: [
    { id: 'ja-JP-NanamiNeural', name: 'ナナミ', gender: 'female' },
    { id: 'ja-JP-KeitaNeural', name: 'ケイタ', gender: 'male' },
  ],
  ko: [
    { id: 'ko-KR-SunHiNeural', name: '선혜', gender: 'female' },
    { id: 'ko-KR-InJoonNeural', name: '인준', gender: 'male' },
  ],
  de: [
    { id: 'de-DE-TanjaNeural', name: 'Tanja', gender: 'female' },
    { id: 'de-DE-ChristophNeural', name: 'Christoph', gender: 'male' },
  ],
  fr: [
    { id: 'fr-FR-DeniseNeural', name: 'Denise', gender: 'female' },
    { id: 'fr-FR-HenriNeural', name: 'Henri', gender: 'male' },
  ],
  es: [
    { id: 'es-ES-ElviraNeural', name: 'Elvira', gender: 'female' },
    { id: 'es-ES-AlvaroNeural', name: 'Álvaro', gender: 'male' },
  ],
  pt: [
    { id: 'pt-BR-FranciscaNeural', name: 'Francisca', gender: 'female' },
    { id: 'pt-BR-AntonioNeural', name: 'Antônio', gender: 'male' },
  ],
};

export const ALL_VOICES = UI_LANGUAGE_CODES.flatMap((code) => VOICES[code]);

export function isKnownVoice(id) {
  return ALL_VOICES.some((v) => v.id === id);
}

/** The content language of a voice: the part of its id before the first "-", when it is a UI language. */
export function voiceLanguage(id) {
  const prefix = String(id || 'en-US').split('-')[0].toLowerCase();
  return isUiLanguage(prefix) ? prefix : 'en';
}

/** A voice of `lang`: the first one of the same gender as `voiceId`, else the language's first voice. */
export function pickVoice(lang, voiceId) {
  const list = VOICES[lang] ?? VOICES.en;
  const own = (VOICES[voiceLanguage(voiceId)] ?? []).find((v) => v.id === voiceId);
  if (own) {
    const same = list.find((v) => v.gender === own.gender);
    if (same) return same.id;
  }
  return list[0].id;
}

/** Option text of a voice: its display name and the translated gender word in parentheses. */
export function voiceLabel(name, genderText) {
  return `${name} (${genderText})`;
}
