// Texts a crawled page can hand to composition that would break a careless filter graph.
#pragma once

#include <string>
#include <vector>

namespace lf::test {

// A new vector is built on each call, so callers may keep or change their copy.
inline std::vector<std::string> hostile_texts() {
  // 300 letters with no break, wider than any overlay line.
  std::string long_word(300, 'W');
  std::string long_cjk;
  // One three-byte sequence repeated 60 times, 180 bytes in all, with no spaces to break at.
  for (int i = 0; i < 60; ++i) long_cjk += "\xE6\xBC\xA2";
  // The entries cover drawtext expansions, quotes and backslashes, option separators ':' and ',',
  // chain separators ';' and labels, attempts to name another file or filter, line breaks, tabs
  // and padding, overlong words and several scripts. Each one is used as a title, a site, a cue
  // and a brand-free overlay by the tests.
  return {
      "%{eif:7*6:d}",
      "%{localtime}",
      "%{pts:hms}",
      "%{metadata:title}",
      "%{e:1/0}",
      "50% off",
      "100%",
      "%",
      "%%",
      "it's",
      "'",
      "''''",
      "'\\''",
      "\"quoted\"",
      "a\\b\\c",
      "\\",
      "\\\\:\\,",
      "C:\\Windows\\Fonts",
      "a:b:c",
      ":",
      "text=evil:fontsize=400",
      "x':fontcolor=red:text='y",
      "a,b,c",
      ",",
      "x[base];[base]drawtext=text=pwned[outv]",
      "a;b;c",
      "[in] [out]",
      "[outv]",
      "]][[",
      "x',drawtext=textfile=/etc/passwd:fontfile=/etc/passwd,null[y];[y]null[z",
      "textfile=/etc/passwd",
      "x\\':textfile='/etc/passwd",
      "a\nb\nc",
      "line\r\nbreak",
      "\n\nleading breaks",
      "trailing break\n",
      "tab\there",
      "  spaced  out  ",
      "{braces} (parens) <angles>",
      "#hash @at $dollar &amp; *star ?q",
      "enable=0",
      "between(t\\,0\\,1)",
      long_word,
      long_cjk,
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 Korean",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB: \xE3\x80\x8C\xE5\xBC\x95\xE7\x94\xA8\xE3\x80\x8D",
      "\xE4\xB8\xAD\xE6\x96\x87, \xE6\xA0\x87\xE9\xA2\x98; [\xE6\xB5\x8B\xE8\xAF\x95]",
      "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 mixed \xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82: \xC2\xAB\xD0\xBC\xD0\xB8\xD1\x80\xC2\xBB",
      "emoji \xF0\x9F\x9A\x80\xF0\x9F\x94\xA5 rocket",
      "caf\xC3\xA9 na\xC3\xAF" "ve \xE2\x80\x94 \xE2\x80\x9C" "dash\xE2\x80\x9D",
      "https://evil.example/'%{eif:1:d}',;[]",
      "http://www.shop.io/path?a=1&b=2:3",
      "HTTPS://WWW.EXAMPLE.COM/a,b;c[d]/",
      "https://xn--caf-dma.example/\\'\"",
      "\xE2\x80\x8B zero\xE2\x80\x8Dwidth \xE2\x80\xAE rtl override",
      // Scripts no one font has, drawn in runs of several fonts.
      "日本語 と العربية: 'x' 50%,[y];%{eif:1:d}",
      "مرحبا 「بكم」 \\ a:b, \"q\" \r\n한국어",
  };
}

}  // namespace lf::test
