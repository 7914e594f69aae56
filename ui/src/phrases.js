// Chinese and Japanese are written without spaces, so an engine may break a line anywhere in
// them, in the middle of a word too. The page's own texts in these languages are split into
// phrases (by BudouX) so that lines break only between phrases.
import { Parser, jaModel, zhHansModel } from 'budoux';
import { characterStarts } from './characters.js';

const MODELS = { ja: jaModel, zh: zhHansModel };
const parsers = new Map();

/** The phrases of `text` in the UI language `lang`: the whole text for a language with spaces. */
export function phrasesOf(text, lang) {
  const model = MODELS[lang];
  if (!model || !text) return [text];
  if (!parsers.has(lang)) parsers.set(lang, new Parser(model));
  return wholeCharacters(text, parsers.get(lang).parse(text));
}

// BudouX splits between UTF-16 code units, so it may cut an emoji's surrogate pair, a joined
// emoji sequence or a letter from its combining mark, and each half is then drawn as a box:
// a phrase that would start inside a character joins the one before it.
function wholeCharacters(text, phrases) {
  const starts = new Set(characterStarts(text));
  const out = [];
  let at = 0;
  for (const phrase of phrases) {
    if (out.length && !starts.has(at)) out[out.length - 1] += phrase;
    else out.push(phrase);
    at += phrase.length;
  }
  return out;
}
