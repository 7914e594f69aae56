// Chinese and Japanese are written without spaces, so an engine may break a line anywhere in
// them, in the middle of a word too. The page's own texts in these languages are split into
// phrases (by BudouX) so that lines break only between phrases.
import { Parser, jaModel, zhHansModel } from 'budoux';

const MODELS = { ja: jaModel, zh: zhHansModel };
const parsers = new Map();

/** The phrases of `text` in the UI language `lang`: the whole text for a language with spaces. */
export function phrasesOf(text, lang) {
  const model = MODELS[lang];
  if (!model || !text) return [text];
  if (!parsers.has(lang)) parsers.set(lang, new Parser(model));
  return parsers.get(lang).parse(text);
}
