// Overlay texts holding characters that no installed font draws inside a character of several
// code points (joined emoji, selectors, skin tones, flags, keycaps, combining marks): what is
// drawn of each and the code points said to be left out. And characters of several code points,
// which a cut or a line break must keep whole.
#pragma once

#include <string>
#include <vector>

namespace lf::test {

struct ClusterText {
  std::string text;
  std::string drawn;
  std::string left_out;  // as logged; empty when nothing is left out
};

inline std::vector<ClusterText> cluster_texts() {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string family_left_out = "U+1F468 U+200D U+1F469 U+1F467";
  return {
      {"Family " + family + " plan", "Family plan", family_left_out},
      {family + " Family plan", "Family plan", family_left_out},
      {"Family plan " + family, "Family plan", family_left_out},
      {"Family plan (" + family + "\u200D\U0001F466).", "Family plan ().",
       family_left_out + " U+1F466"},
      {"Hi," + std::string("\U0001F469\u200D\U0001F4BB") + " today", "Hi, today",
       "U+1F469 U+200D U+1F4BB"},
      {"Acme \U0001F469\u200D\U0001F4BB today", "Acme today", "U+1F469 U+200D U+1F4BB"},
      // A joined sequence whose other half a font draws goes whole all the same.
      {"Ask a \U0001F469\u200D\u2695\uFE0F now", "Ask a now", "U+1F469 U+200D U+2695 U+FE0F"},
      // Skin tones, on a base no font draws and on one a font draws.
      {"Great \U0001F44D\U0001F3FD work", "Great work", "U+1F44D U+1F3FD"},
      {"Point \u261D\U0001F3FD here", "Point here", "U+261D U+1F3FD"},
      // Emoji presentation selectors: after a left-out star, and a heart drawn whole.
      {"Rated \u2B50\uFE0F top", "Rated top", "U+2B50 U+FE0F"},
      {"I \u2764\uFE0F it", "I \u2764\uFE0F it", ""},
      {"Made in \U0001F1FA\U0001F1F8 today", "Made in today", "U+1F1FA U+1F1F8"},
      {"Go \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F team", "Go team",
       "U+1F3F4 U+E0067 U+E0062 U+E0073 U+E0063 U+E0074 U+E007F"},
      // A keycap whose enclosing mark no font has: the digit goes with it, never half a keycap.
      {"Press 1\uFE0F\u20E3 now", "Press now", "U+0031 U+FE0F U+20E3"},
      // Combining marks: drawn with their letters (composed), or left out with them.
      {"Cafe\u0301 de\u0301ja\u0300 vu", "Caf\u00E9 d\u00E9j\u00E0 vu", ""},
      {"Tie\u1AB0 rack", "Ti rack", "U+0065 U+1AB0"},
      // Each left-out code point is said once.
      {family + " and \U0001F469\u200D\U0001F4BB", "and", family_left_out + " U+1F4BB"},
  };
}

// One user-perceived character each, of two code points or more.
inline std::vector<std::string> joined_characters() {
  return {
      "1\uFE0F\u20E3",                                // keycap
      "e\u0301",                                      // accent as a combining mark
      "o\u0308\u0304",                                // two marks
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",   // joined emoji
      "\u2764\uFE0F\u200D\u2695\uFE0F",               // joined emoji a font draws
      "\U0001F1FA\U0001F1F8",                         // flag
      "\U0001F44D\U0001F3FD",                         // skin tone
      "\u845B\U000E0100",                             // ideograph with its variant selector
      "\u845B\uFE00",                                 // ... and with a standard one
      "\u304B\u3099",                                 // kana with a combining sound mark
      "\u1100\u1161\u11A8",                           // Hangul syllable in jamo
      "\u0915\u093F",                                 // Devanagari consonant and vowel sign
      "\u0E01\u0E33",                                 // Thai consonant and vowel
  };
}

}  // namespace lf::test
