#include "commands/surface/result_writing.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>

namespace lf {

namespace {

using Ordered = nlohmann::ordered_json;

std::string compact(const Ordered& value) {
  // Texts that are not valid UTF-8 (a path from the file system, say) are written with U+FFFD
  // instead of failing the whole answer.
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

Ordered highlights_value(const Highlights& h) {
  Ordered o = Ordered::object();
  o["prices"] = h.prices;
  o["ratings"] = h.ratings;
  o["features"] = h.features;
  o["ctas"] = h.ctas;
  o["logos"] = h.logos;
  return o;
}

}  // namespace

std::string write_crawl_result(const CrawlResult& r) {
  Ordered o = Ordered::object();
  o["title"] = r.title;
  o["description"] = r.description;
  o["h1"] = r.h1;
  o["h2s"] = r.h2s;
  o["paragraphs"] = r.paragraphs;
  o["screenshot_paths"] = r.screenshot_paths;
  o["cleaned_text"] = r.cleaned_text;
  o["highlights"] = highlights_value(r.highlights);
  o["brand_colors"] = r.brand_colors;
  o["site_image_paths"] = r.site_image_paths;
  return compact(o);
}

std::string write_script_result(const ScriptResult& r) {
  Ordered o = Ordered::object();
  o["hook"] = r.hook;
  o["problem"] = r.problem;
  o["product"] = r.product;
  o["proof"] = r.proof;
  o["cta"] = r.cta;
  o["full_text"] = r.full_text;
  o["source"] = r.source;
  o["fallback_reason"] = r.fallback_reason;
  return compact(o);
}

std::string write_env_check(const EnvCheck& c) {
  Ordered o = Ordered::object();
  o["ffmpeg"] = c.ffmpeg;
  o["tts"] = c.tts;
  o["browser"] = c.browser ? Ordered(*c.browser) : Ordered(nullptr);
  return compact(o);
}

void write_highlights(const Highlights& highlights, std::string& out) {
  out += compact(highlights_value(highlights));
}

std::string highlights_json_text(const Highlights& highlights) {
  std::string out;
  write_highlights(highlights, out);
  return out;
}

std::string json_string_text(std::string_view text) { return compact(Ordered(std::string(text))); }

namespace {

// True when some byte of the 8 in `w` is below 0x20, above 0x7E, '"' or '\\' (the bytes a JSON
// string would escape or that may start a multi-byte character). Word-at-a-time tests; each is
// exact for "is there such a byte", which is all that is asked.
bool word_needs_care(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
  std::uint64_t above_tilde = ((w + ones) | w) & highs;
  return below_space | above_tilde | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'));
}

bool is_plain_ascii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (word_needs_care(w)) return false;
  }
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string json_string_take(std::string&& text) {
  if (!is_plain_ascii(text)) return json_string_text(std::string_view(text));
  text.insert(text.begin(), '"');
  text.push_back('"');
  return std::move(text);
}

}  // namespace lf
