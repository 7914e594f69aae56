#include "commands/capture/drawtext_shaping.h"

#include "commands/capture/font_face.h"

#include <fribidi.h>

#include <numeric>
#include <vector>

namespace lf {

ShapedText shape_like_drawtext(std::u32string_view text) {
  ShapedText shaped;
  if (text.empty()) return shaped;
  const auto len = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  std::vector<FriBidiArabicProp> joining(text.size());
  std::vector<FriBidiStrIndex> order(text.size());
  std::iota(order.begin(), order.end(), 0);

  // drawtext's calls: a left-to-right paragraph, Arabic joined and shaped, then each line
  // (its line break included) reordered. Bracket pairs are not matched, as there.
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  FriBidiParType direction = FRIBIDI_PAR_LTR;
  fribidi_get_bidi_types(chars.data(), len, types.data());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool levelled =
      fribidi_get_par_embedding_levels(types.data(), len, &direction, levels.data()) != 0;
#pragma GCC diagnostic pop
  // libfribidi fails only when it cannot allocate: the text is then taken as it is.
  const ShapedText unshaped{std::u32string(text), std::u32string(text)};
  if (!levelled) return unshaped;
  fribidi_get_joining_types(chars.data(), len, joining.data());
  fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
  fribidi_shape(flags, levels.data(), len, joining.data(), chars.data());
  for (FriBidiStrIndex start = 0, end = 0; end < len; ++end) {
    if (is_drawtext_newline(chars[end]) || end == len - 1) {
      if (!fribidi_reorder_line(flags, types.data(), end - start + 1, start, direction,
                                levels.data(), chars.data(), order.data()))
        return unshaped;
      start = end + 1;
    }
  }
  // drawtext drops the zero-width fillers that ligatures leave (and so every U+FEFF).
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == FRIBIDI_CHAR_FILL) continue;
    shaped.drawn += static_cast<char32_t>(chars[i]);
    shaped.source += text[static_cast<std::size_t>(order[i])];
  }
  return shaped;
}

bool shaping_may_change(std::u32string_view text) {
  for (char32_t c : text) {
    const FriBidiCharType type = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_RTL(type) || FRIBIDI_IS_ARABIC(type) || c == FRIBIDI_CHAR_FILL ||
        !FRIBIDI_IS_JOINING_TYPE_U(fribidi_get_joining_type(c)))
      return true;
  }
  return false;
}

}  // namespace lf
