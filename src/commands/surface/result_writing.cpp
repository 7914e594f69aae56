#include "commands/surface/result_writing.h"

#include <nlohmann/json.hpp>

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

std::string json_string_take(std::string&& text) {
  bool plain = true;
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  if (!plain) return json_string_text(std::string_view(text));
  text.insert(text.begin(), '"');
  text.push_back('"');
  return std::move(text);
}

}  // namespace lf
