// User-perceived characters (grapheme clusters): an emoji's two UTF-16 halves, a joined emoji, a
// flag or a letter with its marks is one character, and a text is cut only between them.
const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** Where the characters of `text` begin, as UTF-16 offsets in order. */
export function characterStarts(text) {
  return Array.from(graphemes.segment(text), (s) => s.index);
}
