// Chinese and Japanese are written without spaces, so an engine may break a line anywhere in
// them, in the middle of a word too. The page's own texts in these languages are split into
// phrases (by BudouX) so that lines break only between phrases.
import { Parser, jaModel, zhHansModel } from 'budoux';
import { characterStarts } from './characters.js';

const MODELS = { ja: jaModel, zh: zhHansModel };
const parsers = new Map();
// Between these the phrases are the model's; elsewhere a text breaks only between words.
const IDEOGRAPHIC = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;

/** The phrases of `text` in the UI language `lang`: the whole text for a language with spaces. */
export function phrasesOf(text, lang) {
  const model = MODELS[lang];
  if (!model || !text) return [text];
  if (!parsers.has(lang)) parsers.set(lang, new Parser(model));
  return wholeWords(text, lang, parsers.get(lang).parse(text));
}

// BudouX splits between UTF-16 code units, so it may cut an emoji's surrogate pair, a joined
// emoji sequence or a letter from its combining mark, and each half is then drawn as a box; its
// Chinese model also splits words written in Latin letters ("F|Fmpeg", "h|ttps"). A phrase that
// would start inside a character, or inside a word that is not Han or kana, joins the one before.
function wholeWords(text, lang, phrases) {
  const starts = new Set(characterStarts(text));
  const words = new Intl.Segmenter(lang, { granularity: 'word' });
  const wordStarts = new Set(Array.from(words.segment(text), (s) => s.index));
  const insideWord = (at) => {
    if (wordStarts.has(at)) return false;
    const before = [...text.slice(Math.max(0, at - 2), at)].at(-1);
    const after = String.fromCodePoint(text.codePointAt(at));
    return !IDEOGRAPHIC.test(before) && !IDEOGRAPHIC.test(after);
  };
  const out = [];
  let at = 0;
  for (const phrase of phrases) {
    if (out.length && (!starts.has(at) || insideWord(at))) out[out.length - 1] += phrase;
    else out.push(phrase);
    at += phrase.length;
  }
  return out;
}
