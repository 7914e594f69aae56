import { afterEach, describe, expect, it } from 'vitest';
import { phrasesOf } from '../src/phrases.js';
import { DEFAULT_CHAT_BASE_URL, DEFAULT_CHAT_MODEL, TEXTS, translate, useUiLanguage } from '../src/texts.js';
import { durationText } from '../src/planning.js';

afterEach(() => useUiLanguage('en'));

// Values of the kind the page puts into the placeholders.
const PARAMS = {
  e: 'net::ERR_NAME_NOT_RESOLVED',
  n: 128,
  d: durationText(12.3),
  s: 60,
  p: '/home/用户/视频/lumaframe.mp4',
  url: DEFAULT_CHAT_BASE_URL,
  model: DEFAULT_CHAT_MODEL,
};

// Where `phrases` meet, as offsets into their joined text.
function boundaries(phrases) {
  const out = [];
  let end = 0;
  for (const phrase of phrases.slice(0, -1)) out.push((end += phrase.length));
  return out;
}

// The offsets where a line may be broken without tearing a character apart.
function characterStarts(text, lang) {
  return new Set(Array.from(new Intl.Segmenter(lang, { granularity: 'grapheme' }).segment(text), (s) => s.index));
}

// What is wrong with the phrases of `text`: a text they do not join back to, a character torn apart.
function faults(text, lang) {
  const phrases = phrasesOf(text, lang);
  if (phrases.join('') !== text) return [`${lang}: ${JSON.stringify(phrases)} is not ${JSON.stringify(text)}`];
  const starts = characterStarts(text, lang);
  return boundaries(phrases)
    .filter((at) => !starts.has(at))
    .map((at) => `${lang}: ${JSON.stringify(text.slice(0, at))}|${JSON.stringify(text.slice(at))}`);
}

describe('phrasesOf', () => {
  it('splits every Chinese and Japanese text of the page only between whole characters', () => {
    const found = [];
    for (const lang of ['zh', 'ja']) {
      useUiLanguage(lang);
      for (const key of Object.keys(TEXTS)) found.push(...faults(translate(key, PARAMS), lang).map((f) => `${key} ${f}`));
    }
    expect(found).toEqual([]);
  });

  it.each([
    ['a joined family', '👨‍👩‍👧‍👦'],
    ['a flag', '🇨🇳'],
    ['a skin tone', '👍🏽'],
    ['a keycap', '1️⃣'],
    ['a variation selector', '⚠️'],
    ['a combining mark', 'か\u3099'],
    ['a supplementary character', '𠮷'],
  ])('keeps %s whole in Chinese and Japanese', (_, cluster) => {
    const texts = {
      zh: [`${cluster}自动识别的亮点`, `我们的${cluster}家庭套餐今天开始`, `重新生成配音${cluster}`],
      ja: [`${cluster}自動で見つけた見どころ`, `私たちの${cluster}家族プランは今日から`, `ナレーションを作り直す${cluster}`],
    };
    const found = Object.entries(texts).flatMap(([lang, list]) => list.flatMap((text) => faults(text, lang)));
    expect(found).toEqual([]);
  });

  it('splits no word written in letters of a language with spaces, in every Chinese and Japanese text of the page', () => {
    // Between Han and kana the phrases are the model's; elsewhere a line breaks only between words.
    const ideographic = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
    const found = [];
    for (const lang of ['zh', 'ja']) {
      useUiLanguage(lang);
      const words = new Intl.Segmenter(lang, { granularity: 'word' });
      const texts = [
        ...Object.keys(TEXTS).map((key) => [key, translate(key, PARAMS)]),
        ['with Latin words', `${lang === 'zh' ? '未找到' : 'が見つかりません'} FFmpeg sudo pip Python https://ffmpeg.org/download.html AI MP4`],
      ];
      for (const [key, text] of texts) {
        const starts = new Set(Array.from(words.segment(text), (s) => s.index));
        for (const at of boundaries(phrasesOf(text, lang))) {
          const around = [...text.slice(0, at)].at(-1) + [...text.slice(at)][0];
          if (!starts.has(at) && !ideographic.test(around[0]) && !ideographic.test([...around].at(-1)))
            found.push(`${lang} ${key}: ${JSON.stringify(text.slice(Math.max(0, at - 10), at))}|${JSON.stringify(text.slice(at, at + 10))}`);
        }
      }
    }
    expect(found).toEqual([]);
  });

  it('leaves a text in a language with spaces whole', () => {
    expect(phrasesOf('🔍 Auto-detected highlights', 'en')).toEqual(['🔍 Auto-detected highlights']);
    expect(phrasesOf('', 'zh')).toEqual(['']);
  });
});
