import { describe, expect, it } from 'vitest';
import { characterStarts, firstWholeCharacters } from '../src/characters.js';

// Pieces of text whose characters span several code units, and single units around them.
const PIECES = [
  'a', ' ', '\n', '\r', '\r\n', 'あ', '\u{1F680}', '1\uFE0F\u20E3', 'e\u0301', '\u0301',
  '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}', '\u200D', '\u{1F1FA}', '\u{1F1FA}\u{1F1F8}',
  '\u{1F44D}\u{1F3FD}', '\u845B\u{E0100}', '\u304B\u3099', '\u0915\u094D\u0937', '\u1112\u1161\u11AB',
];

describe('firstWholeCharacters', () => {
  it('cuts where a cut by the characters of the whole text falls, at every limit', () => {
    // A fixed sequence of texts, so that a failure repeats.
    let seed = 7;
    const next = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const found = [];
    for (let t = 0; t < 300; t++) {
      let text = '';
      for (let k = next(12); k >= 0; k--) text += PIECES[next(PIECES.length)];
      const starts = [...characterStarts(text), text.length];
      for (let limit = 0; limit <= text.length + 1; limit++) {
        const expected = text.slice(0, starts.findLast((start) => start <= limit));
        if (firstWholeCharacters(text, limit) !== expected) found.push(`${JSON.stringify(text)} at ${limit}`);
      }
    }
    expect(found).toEqual([]);
  });
});
