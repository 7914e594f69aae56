#include "cdp/key_images.h"

#include "cdp/cdp_channel.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"

#include <nlohmann/json.hpp>

namespace lf {

// Candidates come from loaded <img> elements first, then from large boxes with a CSS background
// image, both in document order. Rejection order matters: an address rejected only for its size
// is not remembered, so a later, larger candidate with the same address still counts.
const char* const KEY_IMAGES_SCRIPT = R"JS((() => {
  const MIN_W = 360, MIN_H = 240, MAX_IMAGES = 8, MIN_DATA_URL = 6000;
  const candidates = [];
  for (const img of Array.from(document.images)) {
    if (!img.complete || img.naturalWidth === 0) continue;
    candidates.push({ src: img.currentSrc || img.src, w: img.naturalWidth, h: img.naturalHeight });
  }
  for (const el of Array.from(document.querySelectorAll('div,section,figure,a,span'))) {
    const rect = el.getBoundingClientRect();
    if (rect.width < MIN_W || rect.height < MIN_H) continue;
    const bg = getComputedStyle(el).backgroundImage;
    if (!bg || bg === 'none') continue;
    const m = /url\((['"]?)([^'")]*)\1\)/.exec(bg);
    if (!m) continue;
    candidates.push({ src: m[2], w: rect.width, h: rect.height });
  }
  const admitted = [];
  const seen = new Set();
  for (const c of candidates) {
    if (!c.src) continue;
    let abs;
    try { abs = new URL(c.src, document.baseURI).href; } catch (e) { continue; }
    if (abs.startsWith('data:') && abs.length < MIN_DATA_URL) continue;
    if (seen.has(abs)) continue;
    if (c.w < MIN_W || c.h < MIN_H) continue;
    seen.add(abs);
    admitted.push({ src: abs, score: c.w * c.h });
  }
  admitted.sort((a, b) => b.score - a.score);
  return JSON.stringify(admitted.slice(0, MAX_IMAGES).map(e => e.src));
})())JS";

namespace {

std::vector<std::string> addresses_from(const nlohmann::json& result) {
  static const nlohmann::json::json_pointer value_pointer("/result/value");
  if (!result.contains(value_pointer) || !result.at(value_pointer).is_string()) return {};
  nlohmann::json list = nlohmann::json::parse(result.at(value_pointer).get<std::string>(), nullptr,
                                              /*allow_exceptions=*/false);
  if (!list.is_array()) return {};
  std::vector<std::string> addresses;
  for (const auto& entry : list) {
    if (!entry.is_string()) return {};
    addresses.push_back(entry.get<std::string>());
  }
  return addresses;
}

}  // namespace

Task<std::vector<std::string>> collect_key_images(CdpSession& conn) {
  std::vector<std::string> addresses;
  try {
    addresses = addresses_from(co_await cdp_evaluate(conn, KEY_IMAGES_SCRIPT));
  } catch (const Failure&) {
    // A failed evaluation only means no pictures.
  }
  log_line("[cdp] key page images found: " + std::to_string(addresses.size()));
  co_return addresses;
}

}  // namespace lf
