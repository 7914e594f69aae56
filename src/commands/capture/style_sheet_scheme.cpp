#include "commands/capture/style_sheet_scheme.h"

#include "commands/capture/css_conditions.h"
#include "commands/capture/page_fetch.h"
#include "platform/diagnostics.h"
#include "platform/failure.h"
#include "platform/http_client.h"
#include "platform/text_encoding.h"
#include "platform/web_address.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace lf {

namespace {

using Clock = std::chrono::steady_clock;

// The address a text names, when it names a web address.
std::optional<WebAddress> address_of(const std::string& text) {
  auto reading = read_web_address(text);
  if (!reading) return std::nullopt;
  if (auto* address = std::get_if<WebAddress>(&*reading)) return std::move(*address);
  return std::nullopt;
}

std::optional<WebAddress> resolve(std::string_view reference, const WebAddress& base) {
  const auto reading = read_redirect_target(reference, base);
  if (!reading) return std::nullopt;
  if (const auto* address = std::get_if<WebAddress>(&*reading)) return *address;
  return std::nullopt;
}

// Whether the browser applies a sheet served with this Content-Type: CSS, or no type at all.
bool served_as_css(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  type.erase(std::remove_if(type.begin(), type.end(),
                            [](char c) { return c == ' ' || c == '\t'; }),
             type.end());
  type = ascii_lower(type);
  return type.empty() || type == "text/css" || type == "application/x-unknown-content-type";
}

// Whether a reference's meaning depends on the path of the address it is read against.
bool path_relative(std::string_view reference) {
  while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= ' ')
    reference.remove_prefix(1);
  return !reference.starts_with('/') && !reference.starts_with('\\') &&
         !has_url_scheme(reference);
}

struct LoadedSheet {
  std::string css;
  WebAddress address;  // where it was found, after redirects: its imports are relative to it
};

// The sheets of one page in cascade order, fetched within one budget.
class SheetReading {
 public:
  explicit SheetReading(std::string lang) : lang_(std::move(lang)) {}

  std::vector<StyleSheetText> sheets;
  std::size_t fetched = 0;
  bool cut = false;  // a sheet was left unread for the budget

  // The sheet, after the sheets it imports (within the cap, depth first, as the cascade orders
  // them). `chain` holds the sheets that import it: a cycle is not followed.
  Task<void> add(std::string css, WebAddress address, std::optional<std::string> layer,
                 std::vector<std::string> chain) {
    for (StyleImport import : style_imports(css, MAX_STYLE_SHEET_FETCHES)) {
      const auto target = resolve(import.url, address);
      if (!target) continue;
      const std::string text = web_address_text(*target);
      if (std::find(chain.begin(), chain.end(), text) != chain.end()) continue;
      std::optional<std::string> inner = layer;
      if (import.layer) {
        const std::string name = import.layer->empty()
                                     ? "\x01" + std::to_string(anonymous_++)  // no sheet can name it
                                     : *import.layer;
        inner = layer ? *layer + "." + name : name;
      }
      auto loaded = co_await load(*target);
      if (!loaded) continue;
      std::vector<std::string> deeper = chain;
      deeper.push_back(text);
      co_await add(std::move(loaded->css), std::move(loaded->address), std::move(inner),
                   std::move(deeper));
    }
    sheets.push_back({std::move(css), std::move(layer)});
  }

  // Where the page at `address` lands after its redirects: the address its path-relative
  // references are read against, as in the browser. None when it cannot be fetched.
  Task<std::optional<WebAddress>> land(WebAddress address) {
    auto response = co_await fetch(address, false);
    if (!response) co_return std::nullopt;  // the address as given, as before
    co_return address_of(response->final_url);
  }

  Task<std::optional<LoadedSheet>> load(WebAddress address) {
    auto response = co_await fetch(address, true);
    if (!response || response->status < 200 || response->status > 299 ||
        !served_as_css(response->content_type()))
      co_return std::nullopt;
    LoadedSheet sheet{decode_http_body(response->content_type(), response->body), address};
    if (auto final_address = address_of(response->final_url)) sheet.address = *final_address;
    co_return sheet;
  }

 private:
  // One fetch within what is left of the budget, as the crawl fetches the page; a sheet is
  // asked for as CSS and a failure to fetch it is logged.
  Task<std::optional<HttpResponse>> fetch(WebAddress address, bool sheet) {
    if (!within_budget()) co_return std::nullopt;
    ++fetched;
    HttpRequest request = page_request(web_address_text(address), lang_);
    if (sheet) request.headers.emplace_back("Accept", "text/css,*/*;q=0.1");
    request.timeout = time_left();
    request.max_body_bytes = bytes_left_;
    std::optional<HttpResponse> response;
    try {
      response = co_await http_send(std::move(request));
    } catch (const Failure& failure) {
      if (sheet)
        log_line("[screenshot] style sheet " + web_address_text(address) + " not read: " +
                 failure.text());
      co_return std::nullopt;
    }
    bytes_left_ -= std::min(bytes_left_, response->body.size());
    co_return response;
  }

  std::chrono::milliseconds time_left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  }

  bool within_budget() {
    if (fetched < MAX_STYLE_SHEET_FETCHES && time_left().count() > 0 && bytes_left_ > 0)
      return true;
    cut = true;
    return false;
  }

  std::string lang_;
  Clock::time_point deadline_ = Clock::now() + PAGE_HTTP_TIMEOUT;
  std::size_t bytes_left_ = PAGE_MAX_BYTES;
  unsigned anonymous_ = 0;
};

}  // namespace

Task<ColorScheme> style_sheet_scheme(std::string url, std::string lang, PageStyleSheets page) {
  const auto started = Clock::now();
  SheetReading reading(lang);
  std::optional<WebAddress> base = address_of(url);
  // A page may be redirected (to its folder's address, say): a reference that depends on the
  // page's path is read against where it landed, which the HTML does not tell.
  bool path_dependent = page.base_href && path_relative(*page.base_href);
  for (const auto& sheet : page.sheets)
    path_dependent = path_dependent || (sheet.linked && path_relative(sheet.text));
  if (base && path_dependent && !(page.base_href && has_url_scheme(*page.base_href)))
    if (auto landed = co_await reading.land(*base)) base = *landed;
  if (base && page.base_href)
    if (auto declared = resolve(*page.base_href, *base)) base = *declared;

  for (auto& sheet : page.sheets) {
    if (!base) {  // no address to fetch from: only what the HTML holds
      if (!sheet.linked) reading.sheets.push_back({std::move(sheet.text), std::nullopt});
      continue;
    }
    if (!sheet.linked) {
      co_await reading.add(std::move(sheet.text), *base, std::nullopt, std::vector<std::string>());
      continue;
    }
    const auto address = resolve(sheet.text, *base);
    if (!address) continue;
    auto loaded = co_await reading.load(*address);
    if (!loaded) continue;
    std::vector<std::string> chain(1, web_address_text(*address));
    co_await reading.add(std::move(loaded->css), std::move(loaded->address), std::nullopt,
                         std::move(chain));
  }
  const ColorScheme scheme = scheme_of_style_sheets(page.root_attributes, reading.sheets);
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  log_line(std::string("[screenshot] colour scheme from the page's style sheets: ") +
           (scheme == ColorScheme::dark ? "dark" : "light") + " (" +
           std::to_string(reading.fetched) + " fetched in " + std::to_string(spent) + " ms" +
           (reading.cut ? ", the rest left unread at the limit" : "") + ")");
  co_return scheme;
}

}  // namespace lf
