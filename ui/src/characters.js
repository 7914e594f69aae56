// User-perceived characters (grapheme clusters): an emoji's two UTF-16 halves, a joined emoji, a
// flag or a letter with its marks is one character, and a text is cut only between them.
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** Where the characters of `text` begin, as UTF-16 offsets in order. */
export function characterStarts(text) {
  return Array.from(graphemes.segment(text), (s) => s.index);
}

/**
 * The first `limit` code units of `text`, less a character that goes on past them: half an emoji
 * or a letter without its mark would be drawn as a box or a lone mark, and a lone half of an
 * emoji cannot be written as UTF-8 at all.
 */
export function firstWholeCharacters(text, limit) {
  if (text.length <= limit) return text;
  // Whether a character begins at an offset depends only on the text before it and on the code
  // point there (at most two units), so the rest of a long text is not read.
  const head = text.slice(0, limit + 2);
  return text.slice(0, characterStarts(head).findLast((start) => start <= limit));
}
