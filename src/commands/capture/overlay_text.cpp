/*
 * Chooses system font files for overlay text by script, and escapes texts and paths for ffmpeg's
 * drawtext filter. `fonts_for_script` scans the text once and picks one candidate list: Korean if
 * any Hangul appears, else Japanese if any kana appears, else Chinese if any ideograph appears,
 * else the default list. `font_for_text` returns the first existing path of that list, in filter
 * form. `installed_fonts_for_text` gathers every existing path, the script's list first and then
 * all lists, each once.
 */
#include "commands/capture/overlay_text.h"

#include "platform/diagnostics.h"
#include "platform/text_units.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <system_error>

namespace lf {

namespace {

// Every list keeps its Windows and macOS entries, so one table serves each platform.
constexpr std::array<std::string_view, 5> kKoreanFonts{
    "C:\\Windows\\Fonts\\malgun.ttf",
    "C:\\Windows\\Fonts\\malgunbd.ttf",
    "/System/Library/Fonts/AppleSDGothicNeo.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
};
constexpr std::array<std::string_view, 5> kJapaneseFonts{
    "C:\\Windows\\Fonts\\msgothic.ttc",
    "C:\\Windows\\Fonts\\meiryob.ttc",
    "/System/Library/Fonts/Hiragino Sans GB.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "C:\\Windows\\Fonts\\msyh.ttc",
};
constexpr std::array<std::string_view, 6> kChineseFonts{
    "C:\\Windows\\Fonts\\simhei.ttf",
    "C:\\Windows\\Fonts\\msyh.ttc",
    "C:\\Windows\\Fonts\\NotoSansSC-VF.ttf",
    "/System/Library/Fonts/PingFang.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "C:\\Windows\\Fonts\\simsun.ttc",
};
// Used when the text holds no Hangul, kana or ideograph.
constexpr std::array<std::string_view, 7> kDefaultFonts{
    "C:\\Windows\\Fonts\\msyh.ttc",
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "C:\\Windows\\Fonts\\NotoSansSC-VF.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "/System/Library/Fonts/Helvetica.ttc",
    "/System/Library/Fonts/Supplemental/Arial.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

bool in_range(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool is_hangul(char32_t c) {
  return in_range(c, 0x1100, 0x11FF) || in_range(c, 0x3130, 0x318F) || in_range(c, 0xAC00, 0xD7A3);
}
bool is_kana(char32_t c) { return in_range(c, 0x3040, 0x30FF) || in_range(c, 0x31F0, 0x31FF); }
bool is_ideograph(char32_t c) {
  return in_range(c, 0x4E00, 0x9FFF) || in_range(c, 0x3400, 0x4DBF);
}

std::span<const std::string_view> fonts_for_script(std::string_view text) {
  bool hangul = false, kana = false, ideograph = false;
  // `next_char` advances `i` past one encoded character.
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if (is_hangul(c))
      hangul = true;
    else if (is_kana(c))
      kana = true;
    else if (is_ideograph(c))
      ideograph = true;
  }
  // The order of these checks sets the priority: a text mixing Hangul and ideographs gets the
  // Korean list, and one mixing kana and ideographs gets the Japanese list.
  if (hangul) return kKoreanFonts;
  if (kana) return kJapaneseFonts;
  if (ideograph) return kChineseFonts;
  return kDefaultFonts;
}

// The error_code overload makes a path that cannot be checked count as absent instead of throwing.
bool exists(std::string_view path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

// Backslashes become slashes and colons are escaped, because a colon separates filter options:
// "C:\Windows\Fonts\arial.ttf" becomes "C\:/Windows/Fonts/arial.ttf".
std::string filter_font_path(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\')
      out += '/';
    else if (c == ':')
      out += "\\:";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> font_for_text(std::string_view text) {
  auto fonts = fonts_for_script(text);
  for (std::string_view path : fonts)
    if (exists(path)) return filter_font_path(path);
  // Every list is non-empty, so `front()` is valid; the warning names the script's first choice.
  log_line("[Lumaframe] WARNING: no font for this script on disk, skipping overlay: " +
           std::string(fonts.front()));
  return std::nullopt;
}

std::vector<std::string> installed_fonts_for_text(std::string_view text) {
  std::vector<std::string> found;
  auto add = [&](std::span<const std::string_view> fonts) {
    for (std::string_view path : fonts)
      if (std::find(found.begin(), found.end(), path) == found.end() && exists(path))
        found.emplace_back(path);
  };
  add(fonts_for_script(text));
  // Adding every list after the script's own lets a mixed text reach fonts of other scripts. A
  // path in several lists keeps its first position.
  for (auto fonts : {std::span<const std::string_view>(kKoreanFonts),
                     std::span<const std::string_view>(kJapaneseFonts),
                     std::span<const std::string_view>(kChineseFonts),
                     std::span<const std::string_view>(kDefaultFonts)})
    add(fonts);
  return found;
}

std::string escape_drawtext_heading(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // A backslash is replaced by a slash rather than escaped.
      case '\\': out += '/'; break;
      // Close the quote, an apostrophe escaped for both the graph and the option list, reopen.
      case '\'': out += "'\\\\\\''"; break;
      case ':': out += "\\:"; break;
      // The option list takes one backslash, drawtext's own expansion the other.
      case '%': out += "\\\\\\%"; break;
      default: out += c;
    }
  }
  return out;
}

// The cut counts text before escaping, so the escaped result can be longer than the cut text.
std::string escape_drawtext_short(std::string_view text) {
  // Cut before escaping, so the result never ends in half an escape.
  return escape_drawtext_heading(first_chars(text, 40));
}

}  // namespace lf
