/*
 * Wraps text in two passes: grapheme clusters are gathered into pieces that split at white space
 * and are cut where a word outgrows the limit, then pieces are joined by single spaces into lines
 * that fit.
 */
#include "commands/capture/column_wrap.h"

#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <vector>

namespace lf {

namespace {

// Code points below U+2E81 count 1 each, so "é" written as e plus U+0301 is one cluster of 2
// columns.
std::size_t char_columns(char32_t c) { return c >= 0x2E81 ? 2 : 1; }

}  // namespace

std::size_t columns_of(std::u32string_view text) {
  std::size_t n = 0;
  for (char32_t c : text) n += char_columns(c);
  return n;
}

std::string wrap_columns(std::string_view text, std::size_t columns) {
  std::vector<std::u32string> pieces;
  std::u32string piece;
  std::size_t piece_width = 0;
  auto close_piece = [&] {
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
    piece_width = 0;
  };
  // A word is cut between whole characters only: a letter keeps its marks, a joined emoji its
  // parts. A character takes the columns of its code points.
  const std::u32string chars = code_points(text);
  for (std::u32string_view c : grapheme_clusters(chars)) {
    if (std::all_of(c.begin(), c.end(), is_white_space)) {
      close_piece();
      continue;
    }
    const std::size_t w = columns_of(c);
    // A piece is closed only when it already holds characters, so a single cluster wider than the
    // limit still gets a piece of its own.
    if (!piece.empty() && piece_width + w > columns) close_piece();
    piece += c;
    piece_width += w;
  }
  close_piece();

  std::vector<std::u32string> lines;
  std::u32string line;
  std::size_t line_width = 0;
  for (const auto& p : pieces) {
    const std::size_t w = columns_of(p);
    // The 1 is the joining space: with columns 10, pieces of widths 4 and 5 share a line as
    // 4+1+5=10, while widths 5 and 5 would not.
    if (!line.empty() && line_width + 1 + w <= columns) {
      line += U' ';
      line += p;
      line_width += 1 + w;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line = p;
    line_width = w;
  }
  if (!line.empty()) lines.push_back(line);

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    for (char32_t c : lines[i]) append_utf8(out, c);
  }
  return out;
}

}  // namespace lf
