// Helpers for text drawn into pictures by ffmpeg's drawtext filter: a font that covers the
// text's script, and the short escaped heading of the placeholder frames.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// The first existing font file for the script of `text`, written for a filter argument
// (slashes only, ':' escaped). None, after a warning on standard error, when no listed font
// exists.
std::optional<std::string> font_for_text(std::string_view text);

// Every listed font file that exists, as listed: the list for the script of `text` first, then
// the files of the other lists, each file once.
std::vector<std::string> installed_fonts_for_text(std::string_view text);

// A font path written for a filter's fontfile option: slashes only, ':' escaped.
std::string filter_font_path(std::string_view path);

// `text` escaped to stand in `text='...'` of a drawtext filter with drawtext's default expansion,
// as escape_drawtext_short escapes, without the cut.
std::string escape_drawtext_heading(std::string_view text);

// The first 40 characters of `text` (whole user-perceived characters, as first_chars cuts),
// escaped to stand in `text='...'` of a drawtext filter in a filter graph (-vf or
// -filter_complex) so that it is drawn literally: '\' becomes '/', and ':', the apostrophe and
// '%' survive the graph, the option list and drawtext's own expansion.
std::string escape_drawtext_short(std::string_view text);

}  // namespace lf
