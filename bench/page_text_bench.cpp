// Page parse + extraction, as fetch_page does it once it holds the HTML text: HtmlDocument::parse,
// then extract_page_content (title, description, headings, paragraphs, highlights, brand colours).
// Three generated, deterministic pages:
//   landing  a product landing page of about 2 MB (head with meta tags, style sheets full of
//            colours, JSON-LD and script bundles; nav, hero, feature lists, pricing cards,
//            ratings, testimonials, FAQ, images, inline SVG icons, footer)
//   deep     20,000 nested elements (or LEVELS), each with its own text, with paragraphs,
//            prices, ratings, list items, buttons and logo images at intervals down the nesting
//   deep-matching  20,000 nested elements that every class selector matches, each with a price
//   deep-NAME      20,000 levels, each an element and a token that asks the tree builder about
//                  the stack of open elements or the list of active formatting elements (a stray
//                  end tag, a list item, a form, a link, a table...), some followed by as many end
//                  tags, or whose text each level holds whole (deep-h2: a heading in every level;
//                  paragraphs, list items, buttons, style sheets): NAME is one of the DEEP_TOKENS below
//
//   page_text_bench CASE [RUNS=7] [LEVELS]
//                                     time RUNS parses + extractions of one page; prints best and
//                                     median wall time and the process's peak RSS; LEVELS sets
//                                     the depth of the deep cases (default 20,000)
//   page_text_bench CASE RUNS LEVELS --http
//                                     the same through the HTTP path: each run fetches the page
//                                     from a loopback server (fetch_html_over_http: GET, body,
//                                     charset decoding), then parses and extracts
//   page_text_bench --write CASE FILE [LEVELS]
//                                     write the generated page to FILE
//   page_text_bench SCAN [RUNS] [COUNT]
//                                     a page on which a scan once grew with the square of the
//                                     page, or a field came back empty (see scan_page)
//   page_text_bench --scans [RUNS]    each SCAN case at its count and twice that: best times and
//                                     their ratio; fails when one grows faster than the page
//   page_text_bench --dump FILE...    every field of each page, whole
//   page_text_bench --dump-random SEED COUNT
//                                     every field of COUNT random documents
//
// Run one case per process so that the peak RSS belongs to that case alone.
#include "commands/capture/page_fetch.h"
#include "commands/capture/page_text.h"
#include "platform/html_document.h"
#include "platform/runtime.h"
#include "support/loopback_server.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// A small deterministic generator (splitmix64), so the pages are the same on every machine.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }
};

constexpr const char* WORDS[] = {
    "fast",      "secure",   "team",      "workflow", "analytics", "cloud",     "simple",
    "powerful",  "projects", "automate",  "insights", "dashboard", "integrate", "reports",
    "real-time", "scale",    "customers", "support",  "design",    "launch",    "growth",
    "privacy",   "exports",  "mobile",    "offline",  "sync",      "billing",   "invoices",
    "café",      "naïve",    "Überblick", "données",  "東京",      "データ",    "größer",
};
constexpr const char* TW_CLASSES[] = {
    "flex",      "items-center", "justify-between", "px-4",      "py-2",        "md:px-8",
    "text-sm",   "font-medium",  "text-gray-700",   "rounded-lg", "shadow-sm",  "bg-white",
    "hover:bg-indigo-50", "grid", "gap-6",          "lg:grid-cols-3", "mt-4",   "leading-7",
    "tracking-tight", "border", "border-gray-200", "w-full",     "max-w-7xl",   "mx-auto",
};

std::string sentence(Random& r, std::size_t words) {
  std::string s;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += r.pick(WORDS);
  }
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
  return s + '.';
}

std::string classes(Random& r, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += r.pick(TW_CLASSES);
  }
  return s;
}

std::string hex_colour(Random& r) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (int i = 0; i < 6; ++i) s += digits[r.below(16)];
  return s;
}

std::string style_sheet(Random& r, std::size_t rules) {
  std::string css;
  for (std::size_t i = 0; i < rules; ++i) {
    css += ".c" + std::to_string(i) + "-" + r.pick(TW_CLASSES) + "{";
    switch (r.below(4)) {
      case 0: css += "color:" + hex_colour(r) + ";background:#fff;"; break;
      case 1:
        css += "background-color:rgba(" + std::to_string(r.below(256)) + "," +
               std::to_string(r.below(256)) + "," + std::to_string(r.below(256)) + ",0.5);";
        break;
      case 2: css += "border:1px solid rgb(229,231,235);box-shadow:0 1px 2px rgba(0,0,0,.05);"; break;
      default: css += "display:flex;align-items:center;padding:0.5rem 1rem;margin:0 auto;"; break;
    }
    css += "}\n";
  }
  return css;
}

std::string script_bundle(Random& r, std::size_t functions) {
  std::string js = "(function(){\"use strict\";var m={};";
  for (std::size_t i = 0; i < functions; ++i) {
    const std::string n = std::to_string(i);
    js += "function f" + n + "(e,t){if(e<t&&e.length>0){return e.map(function(x){return x*" + n +
          "})}var o={id:" + n + ",name:\"" + r.pick(WORDS) + "\",price:\"$" +
          std::to_string(r.below(200)) + ".99\"};m[\"k" + n + "\"]=o;return t}";
  }
  return js + "window.__app=m;})();";
}

std::string svg_icon(Random& r) {
  std::string svg = "<svg class=\"h-6 w-6\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\""
                    " aria-hidden=\"true\"><path stroke-linecap=\"round\" d=\"M";
  for (int i = 0; i < 8; ++i)
    svg += std::to_string(r.below(24)) + "." + std::to_string(r.below(100)) + " " +
           std::to_string(r.below(24)) + "." + std::to_string(r.below(100)) + (i % 3 ? "L" : "C");
  return svg + "0 0z\"/></svg>";
}

// A product landing page of at least `target` bytes.
std::string landing_page(std::size_t target) {
  Random r{20261214};
  std::string h;
  h.reserve(target + 200000);
  h += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>Flowboard — Project analytics for fast-moving teams</title>"
       "<meta name=\"description\" content=\"Flowboard turns your team's work into real-time "
       "insights: dashboards, reports and automation in one place.\">"
       "<meta name=\"theme-color\" content=\"#4f46e5\">"
       "<meta property=\"og:title\" content=\"Flowboard\"><meta property=\"og:image\" "
       "content=\"https://cdn.example.com/og.png\"><link rel=\"stylesheet\" href=\"/app.css\">"
       "<link rel=\"preload\" as=\"font\" href=\"/inter.woff2\" crossorigin>";
  h += "<style>:root{--brand:#4f46e5;--accent:rgb(236,72,153);--ink:#111827}\n" +
       style_sheet(r, 1800) + "</style>";
  h += "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",\"@type\":"
       "\"Product\",\"name\":\"Flowboard\",\"aggregateRating\":{\"ratingValue\":\"4.8\","
       "\"reviewCount\":\"2140\"},\"offers\":{\"price\":\"29.00\",\"priceCurrency\":\"USD\"}}"
       "</script>";
  h += "<script>window.dataLayer=window.dataLayer||[];function gtag(){dataLayer.push(arguments)}"
       "gtag('js',new Date());gtag('config','G-XXXX');</script>";
  h += "<script>" + script_bundle(r, 1500) + "</script></head>";

  h += "<body class=\"" + classes(r, 4) + "\"><a class=\"skip-link\" href=\"#main\">Skip to "
       "content</a><header class=\"site-header\" style=\"background:#ffffff;border-bottom:1px "
       "solid #e5e7eb\"><div class=\"logo\"><a href=\"/\"><img src=\"/logo.svg\" alt=\"Flowboard "
       "logo\" class=\"logo-img\" width=\"120\" height=\"32\"></a></div><nav class=\"navbar\" "
       "style=\"color:#374151\"><ul>";
  for (const char* item : {"Product", "Features", "Pricing", "Customers", "Docs", "Blog",
                           "Changelog", "Careers", "Log in"})
    h += std::string("<li class=\"nav-item\"><a href=\"/") + item + "\">" + item + "</a></li>";
  h += "</ul><a class=\"btn btn-primary\" href=\"/signup\" style=\"background-color:#4f46e5;"
       "color:#fff\">Start free trial</a></nav></header>";
  h += "<main id=\"main\"><section class=\"hero\"><h1>Project analytics for fast-moving "
       "teams</h1><p class=\"lead\">See where every project stands, automate the busywork and "
       "ship on time — without another spreadsheet.</p><div class=\"hero-actions\"><button "
       "class=\"cta\" type=\"button\">Get started free</button><a class=\"btn\" "
       "href=\"/demo\">Book a demo</a></div><p class=\"rating\">Rated 4.8/5 by 2,140 teams "
       "★★★★★</p><img src=\"/hero.webp\" srcset=\"/hero@2x.webp 2x\" alt=\"Dashboard "
       "screenshot\" loading=\"eager\"></section>";

  std::size_t section = 0;
  while (h.size() < target) {
    const std::string n = std::to_string(section);
    h += "<section class=\"features-" + n + " " + classes(r, 3) + "\" id=\"s" + n + "\"><h2>" +
         sentence(r, 4) + "</h2><p class=\"section-desc\">" + sentence(r, 18) + "</p>";
    h += "<div class=\"feature-grid " + classes(r, 3) + "\"><ul class=\"feature-list\">";
    for (int i = 0; i < 8; ++i)
      h += "<li class=\"" + classes(r, 4) + "\">" + svg_icon(r) + "<span>" + sentence(r, 3 + r.below(6)) +
           "</span></li>";
    h += "</ul></div><div class=\"content\"><article class=\"card\"><h3>" + sentence(r, 3) +
         "</h3><p>" + sentence(r, 25) + "</p><p>" + sentence(r, 12) + "</p><img src=\"/img/" + n +
         ".jpg\" alt=\"" + sentence(r, 3) + "\" loading=\"lazy\" width=\"640\" height=\"400\">"
         "</article></div>";
    if (section % 4 == 1) {
      h += "<div class=\"pricing\">";
      for (const char* plan : {"Starter", "Team", "Business"}) {
        h += std::string("<div class=\"price-card\"><h3>") + plan + "</h3><p class=\"price\">$" +
             std::to_string(9 + r.below(90)) + "/mo</p><p class=\"cost\">€" +
             std::to_string(99 + r.below(900)) + " per year</p><ul>";
        for (int i = 0; i < 5; ++i) h += "<li>" + sentence(r, 3) + "</li>";
        h += "</ul><a class=\"btn\" href=\"/signup\">Choose " + std::string(plan) + "</a></div>";
      }
      h += "</div>";
    }
    if (section % 3 == 2) {
      h += "<div class=\"testimonials\">";
      for (int i = 0; i < 4; ++i)
        h += "<blockquote class=\"testimonial\"><p>“" + sentence(r, 20) + "”</p><footer>" +
             "<span class=\"stars\">4." + std::to_string(r.below(10)) + " stars</span> — " +
             sentence(r, 2) + "</footer></blockquote>";
      h += "</div>";
    }
    if (section % 5 == 3) {
      h += "<div class=\"faq\"><dl>";
      for (int i = 0; i < 6; ++i)
        h += "<dt>" + sentence(r, 6) + "?</dt><dd>" + sentence(r, 30) + "</dd>";
      h += "</dl></div>";
    }
    h += "<div class=\"section-cta\"><a class=\"cta\" href=\"/signup?from=s" + n +
         "\">Try it free</a></div></section>";
    ++section;
  }
  h += "</main><footer class=\"site-footer\"><div class=\"" + classes(r, 3) + "\">";
  for (int col = 0; col < 5; ++col) {
    h += "<div><h4>" + sentence(r, 1) + "</h4><ul>";
    for (int i = 0; i < 10; ++i) h += "<li><a href=\"/f" + std::to_string(i) + "\">" + sentence(r, 2) + "</a></li>";
    h += "</ul></div>";
  }
  h += "</div><p>© 2026 Flowboard Inc. All rights reserved.</p></footer>"
       "<script src=\"/vendor.js\" defer></script><script>document.querySelectorAll('.cta')"
       ".forEach(function(b){b.addEventListener('click',function(){gtag('event','cta')})})"
       "</script></body></html>";
  return h;
}

// `levels` elements, each inside the one before, each with its own text.
std::string deep_page(std::size_t levels) {
  static const char* const OPEN[] = {
      "<div class=\"content-box\">", "<section class=\"feature\">", "<article>",
      "<div class=\"desc\">",        "<main>",                      "<header>",
      "<nav class=\"brand-nav\">",
  };
  std::string h = "<!DOCTYPE html><html><head><title>Deeply nested page</title>"
                  "<meta name=\"description\" content=\"A deeply nested page\">"
                  "<style>.content-box{color:#336699}</style></head><body>";
  for (std::size_t i = 0; i < levels; ++i) {
    const std::string n = std::to_string(i);
    h += OPEN[i % 7];
    h += "level " + n + " ";
    if (i % 500 == 0) h += "<h2>Heading at level " + n + "</h2>";
    if (i % 250 == 0) h += "<p>A paragraph of the page at nesting level " + n + "</p>";
    if (i % 400 == 0) h += "<span class=\"price\">$" + n + "/mo</span>";
    if (i % 1000 == 0) h += "<span class=\"rating\">4." + std::to_string(i / 1000 % 10) + "/5</span>";
    if (i % 300 == 0) h += "<ul><li>Feature number " + n + " of the page</li></ul>";
    if (i % 700 == 0) h += "<button>Go to " + n + "</button>";
    if (i % 900 == 0) h += "<img class=\"logo\" alt=\"Logo " + n + "\" src=\"/l.png\">";
  }
  h += "<p>The innermost paragraph of the page</p></body></html>";
  return h;
}

// `levels` nested elements that every class-based scan matches, each with a price in its text:
// the worst case for the descendant selectors and the page-text scans.
std::string deep_matching_page(std::size_t levels) {
  std::string h = "<!DOCTYPE html><html><head><title>Deep</title></head><body><p>rated 4.7</p>";
  for (std::size_t i = 0; i < levels; ++i)
    h += "<div class=\"content feature desc price rating logo brand cta\" style=\"color:#" +
         std::string(i % 2 ? "abc" : "123") + "\">item " + std::to_string(i) + " $" +
         std::to_string(i) + "/mo ";
  h += "<p>The innermost paragraph of the page</p><li>Deep list item here</li>"
       "<button>Go now</button></body></html>";
  return h;
}

// Per level: the element that nests, its text, and a token whose rule looks down the stack.
struct DeepToken {
  const char* name;
  const char* start;  // once, after <body>
  const char* level;
  const char* close = "";  // once per level, after all of them
};
constexpr DeepToken DEEP_TOKENS[] = {
    {"unmatched-p", "", "<div>level </p>"},
    {"unmatched-button", "", "<div>level </button>"},
    {"unknown-end", "", "<span>level </x-unknown>"},
    {"unmatched-li", "", "<div>level </li>"},
    {"unmatched-dd", "", "<div>level </dd></dt>"},
    {"unmatched-heading", "", "<div>level </h2>"},
    {"unmatched-section", "", "<div>level </section></object>"},
    {"stray-body", "", "<div>level </body></html>"},
    {"stray-form", "", "<div>level </form>"},
    {"list-items", "", "<div>level <li>item</li><dd>term</dd>"},
    {"rules-and-pre", "", "<div>level <hr><pre>code</pre>"},
    {"forms", "", "<div>level <form>field</form>"},
    {"in-form", "<form>", "<div>level <li>item</li>"},
    {"in-table", "<table>", "<div>level <p>placed before the table"},
    {"links", "", "<div>level <a href=\"#\">link</a>"},
    {"bold", "", "<div>level <b>bold</b>"},
    {"tables", "", "<div>level <table><tr><td>cell</td></tr></table>"},
    // the adoption agency, rebuilt formatting elements and the list of them ({n}: the level's number)
    {"rebuilt-bold", "", "<div><b>level </b>text"},
    {"open-links", "", "<div><a href=\"#\">level "},
    {"growing-formatting", "", "<div><b class=\"c{n}\">level "},
    {"unmatched-formatting", "", "<span>level </b>"},
    {"formatting-searches", "", "<div><b class=\"c{n}\">level </i><a>x</a>"},
    {"nobr", "", "<div>level <nobr>x</nobr>"},
    // each </b> moves the elements above its b down the stack: an edit in its middle
    {"misnested-bold", "", "<b class=\"c{n}\"><div>level ", "</b>"},
    {"misnested-font", "", "<font class=\"c{n}\"><div>level ", "</font>"},
    {"misnested-section", "", "<b class=\"c{n}\"><section>level ", "</b>"},
    {"misnested-h2", "", "<b class=\"c{n}\"><h2>level ", "</b>"},
    {"misnested-blockquote", "", "<b class=\"c{n}\"><blockquote>level ", "</b>"},
    // formatting elements reopened before every text: the tree grows with the square of the page
    // (modest's own builder does the same), so the build stops at the page's budget
    {"reopened-p", "", "<b class=\"c{n}\"><p>level ", "</b>"},
    {"reopened-li", "", "<b class=\"c{n}\"><li>level ", "</b>"},
    {"reopened-table", "", "<b class=\"c{n}\"><table>level ", "</b>"},
    {"reopened-foster", "", "<table><b class=\"c{n}\">level ", "</b>"},
    {"reopened-font-li", "", "<font class=\"c{n}\"><li>level ", "</font>"},
    // the insertion mode reset, foster parenting, an open template
    {"selects", "", "<div>level <select><option>x</select>"},
    {"templates", "", "<div>level <template>x</template>"},
    {"table-text", "", "<div>level <table>placed before the table</table>"},
    {"body-tags", "", "<div>level <body><html>"},
    {"template-forms", "<template><div>", "<div>level <form>x</form>"},
    // scope questions about elements that are not special, in cells, and end tags in SVG and MathML
    {"xmp-ruby-dialog", "", "<div>level <xmp>x</xmp><ruby>r<rt>t</ruby></dialog>"},
    {"cells", "<table><tr><td>", "<div>level </th></p>"},
    {"svg", "<svg>", "<g>level </x>"},
    {"mathml", "<math>", "<mrow>level </x>"},
    // a heading in every level: each heading's text holds those of all the headings below it
    {"h2", "", "<div><h2>level "},
    // texts that nest and that the scans read only to drop them: paragraphs that repeat the one
    // before, paragraphs, list items and buttons of blanks, style sheets nested in an SVG
    {"repeated-paragraphs", "", "<p>the same words again <object>"},
    {"blank-paragraphs", "", "<p> \n <object>"},
    {"blank-items", "", "<ul><li> \n "},
    {"blank-buttons", "", "<div class=btn> \n "},
    {"svg-styles", "<svg>", "<style>level "},
};

std::string deep_token_page(const DeepToken& token, std::size_t levels) {
  std::string h = "<!DOCTYPE html><html><head><title>Deep tokens</title></head><body>";
  h += token.start;
  for (std::size_t i = 0; i < levels; ++i) {
    std::string level = token.level;
    if (const auto text = level.find("level "); text != std::string::npos)
      level.insert(text + 6, std::to_string(i));
    if (const auto mark = level.find("{n}"); mark != std::string::npos) level.replace(mark, 3, std::to_string(i));
    h += level;
  }
  for (std::size_t i = 0; i < levels; ++i) h += token.close;
  h += "<p>The innermost paragraph of the page</p></body></html>";
  return h;
}

// Pages on which a scan of the extraction once took time or memory growing with the square of
// the page, or on which the bound on the texts read left fields empty (`count` items each):
//   flat-list          `count` plain list items of about 110 bytes (a line each, too long to be a
//                      feature) after a heading, a paragraph and a call to action, with an inline
//                      sheet asking for the dark scheme and holding three colours (370,000: 42 MB)
//   font-sheet         one inline sheet holding a base64 font of `count` KiB, then the dark
//                      scheme and a colour
//   kept-paragraphs    13 paragraphs of one letter and 30,000 'a's, one of 20 'a's and "zQQ",
//                      then `count` paragraphs of 20 'a's and "z": each lies in the one before
//   many-colours       one style sheet of `count` distinct colours
//   many-theme-colours `count` theme-color metas, each a distinct colour
//   many-ratings       `count` rating elements, each with a distinct text
std::string scan_page(const std::string& name, std::size_t count) {
  std::string h = "<!DOCTYPE html><html><head><title>Scans</title>";
  auto hex = [](std::size_t n) {
    char out[8];
    std::snprintf(out, sizeof out, "#%06zx", n & 0xffffff);
    return std::string(out);
  };
  if (name == "flat-list") {
    h += "<style>:root{color-scheme:dark}body{color:#e5e7eb;background:#111827}"
         "a{color:#818cf8}</style></head><body><h1>A long flat list</h1>"
         "<p>Every entry of the list below is plain text, one line each.</p>"
         "<a class=btn href=/join>Join now</a><ul>";
    for (std::size_t i = 0; i < count; ++i)
      h += "<li>Entry " + std::to_string(i) +
           " of the list, a plain line of text that is far too long to be read as a feature of the page</li>\n";
    return h + "</ul></body></html>";
  }
  if (name == "font-sheet") {
    h += "<style>@font-face{font-family:Brand;src:url(data:font/woff2;base64,";
    static const char base64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Random r{7};
    for (std::size_t i = 0; i < count * 1024; ++i) h += base64[r.below(64)];
    return h + ")}:root{color-scheme:dark}body{color:#f9fafb}</style></head><body>"
               "<h1>A page with its own font</h1><p>Its only sheet holds the font.</p></body></html>";
  }
  if (name == "kept-paragraphs") {
    h += "</head><body>";
    for (char letter = 'b'; letter < 'b' + 13; ++letter)
      h += "<p>" + std::string(1, letter) + std::string(30000, 'a') + "</p>";
    h += "<p>" + std::string(20, 'a') + "zQQ</p>";
    for (std::size_t i = 0; i < count; ++i) h += "<p>" + std::string(20, 'a') + "z</p>";
    return h + "</body></html>";
  }
  if (name == "many-colours") {
    h += "<style>";
    for (std::size_t i = 0; i < count; ++i) h += hex(i + 1) + ";";
    return h + "</style></head><body><p>Colours</p></body></html>";
  }
  if (name == "many-theme-colours") {
    for (std::size_t i = 0; i < count; ++i)
      h += "<meta name=theme-color content=" + hex(i + 1) + ">";
    return h + "</head><body><p>Colours</p></body></html>";
  }
  if (name == "many-ratings") {
    h += "</head><body>";
    for (std::size_t i = 0; i < count; ++i)
      h += "<i class=rating>r" + std::to_string(i) + "</i>";
    return h + "</body></html>";
  }
  return {};
}

constexpr struct {
  const char* name;
  std::size_t count;  // the default count
} SCAN_CASES[] = {
    {"flat-list", 370000},     {"font-sheet", 20480},         {"kept-paragraphs", 20000},
    {"many-colours", 80000},   {"many-theme-colours", 80000}, {"many-ratings", 80000},
};

std::string page_for(const std::string& name, std::size_t levels) {
  if (name == "landing") return landing_page(2u << 20);
  if (name == "deep") return deep_page(levels);
  if (name == "deep-matching") return deep_matching_page(levels);
  for (const DeepToken& token : DEEP_TOKENS)
    if (name == std::string("deep-") + token.name) return deep_token_page(token, levels);
  return scan_page(name, levels);
}

// The depth of the deep cases, or the count of a scan case.
std::size_t default_count(const std::string& name) {
  for (const auto& scan : SCAN_CASES)
    if (name == scan.name) return scan.count;
  return 20000;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A one-line digest of the results, so runs before and after a change can be compared.
std::string summary(const lf::PageContent& page) {
  auto list = [](const std::vector<std::string>& items) {
    std::string s = "[";
    for (const auto& item : items) s += (s.size() > 1 ? "|" : "") + item;
    return s + "]";
  };
  std::size_t h2_bytes = 0;
  for (const auto& h2 : page.h2s) h2_bytes += h2.size();
  return "title=" + page.title + " description=" + page.description + " h1=" + page.h1 +
         " h2s=" + std::to_string(page.h2s.size()) + " h2_bytes=" + std::to_string(h2_bytes) +
         " paragraphs=" + std::to_string(page.paragraphs.size()) +
         " first_paragraph=" + (page.paragraphs.empty() ? "" : page.paragraphs.front()) +
         " prices=" + list(page.highlights.prices) + " ratings=" + list(page.highlights.ratings) +
         " features=" + list(page.highlights.features) + " ctas=" + list(page.highlights.ctas) +
         " logos=" + list(page.highlights.logos) + " colors=" + list(page.brand_colors);
}

// Every field, whole, for comparing the results of two builds.
std::string full_digest(const lf::PageContent& page) {
  std::string out;
  auto field = [&](const char* name, const std::string& value) {
    out += std::string(name) + "=" + std::to_string(value.size()) + ":" + value + "\n";
  };
  auto list = [&](const char* name, const std::vector<std::string>& items) {
    out += std::string(name) + "#" + std::to_string(items.size()) + "\n";
    for (const auto& item : items) field(name, item);
  };
  field("title", page.title);
  field("description", page.description);
  field("h1", page.h1);
  list("h2s", page.h2s);
  list("paragraphs", page.paragraphs);
  list("prices", page.highlights.prices);
  list("ratings", page.highlights.ratings);
  list("features", page.highlights.features);
  list("ctas", page.highlights.ctas);
  list("logos", page.highlights.logos);
  list("brand_colors", page.brand_colors);
  field("color_scheme", !page.color_scheme                        ? "none"
                        : *page.color_scheme == lf::ColorScheme::dark ? "dark"
                                                                       : "light");
  return out;
}

// A random document for comparing two builds: the elements, attributes and texts every scan of
// the extraction looks at, nested and misnested at random, with blanks, marks and CJK text.
std::string random_document(Random& r) {
  static const char* const OPEN[] = {
      "<p>", "<p class=lead>", "<div>", "<div class=content>", "<section>", "<article>",
      "<li>", "<ul>", "<button>", "<a class=btn>", "<a class=cta href=/x>", "<a role=button>",
      "<span class=price>", "<span class=rating>", "<div class=stars>", "<h1>", "<h2>",
      "<b>", "<i>", "<object>", "<table><tr><td>", "<svg>", "<math><mi>", "<header>", "<nav>",
      "<style>", "<title>", "<img class=logo alt=\"Acme logo\">", "<img alt=\" \">",
      "<meta name=theme-color content=#4f46e5>", "<meta name=color-scheme content=dark>",
      "<div style=\"color:rgb(1,2,3)\" class=logo>", "<html style=\"color-scheme:dark\">",
      "<p>", "<li>", "<p>",
  };
  static const char* const CLOSE[] = {"</p>", "</div>", "</li>", "</ul>", "</button>", "</a>",
                                      "</span>", "</h2>", "</b>", "</style>", "</svg>", "</td>"};
  static const char* const TEXTS[] = {
      "The quick brown fox jumps over the lazy dog", "quick brown fox", "  \n ", " ",
      "$19/mo", "€9,99", "free!", "Rated 4.8/5", "4.5 stars", "\u2605 4.9", "RATED 3.75",
      "Sign up for free", "Log in to your account", "Fast setup", "Unlimited projects forever",
      "\u6771\u4EAC\u306E\u30C7\u30FC\u30BF\u3067\u3059\u3088", "e\u0301\u0301 combining",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 family", ":root{color-scheme:dark}",
      "html{color-scheme:light dark}", "a{color:#333}b{background:rgb(10,20,30)}", "#abc #abcd",
      "rgba(99, 102, 241, 0.5)", "/* comment */", "\"quoted", "{", "}", ";", "Join now",
      "aaaaaaaaaaaaaaaaaaaaz", "aaaaaaaaaaaaaaaaaaaazQQ", "Get started today",
  };
  std::string h = r.below(4) ? "<!DOCTYPE html><html><head>" : "";
  const std::size_t pieces = 5 + r.below(120);
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (r.below(4)) {
      case 0: h += r.pick(OPEN); break;
      case 1: h += r.pick(CLOSE); break;
      default: {
        std::string text = r.pick(TEXTS);
        if (r.below(3) == 0) text += " " + std::to_string(r.below(1000));
        const std::size_t repeat = r.below(8) == 0 ? 1 + r.below(40) : 1;
        for (std::size_t k = 0; k < repeat; ++k) h += text;
      }
    }
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  // Compare the results of two builds: every field of each page file, then of random documents.
  if (argc >= 2 && std::string(argv[1]) == "--dump") {
    for (int i = 2; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::printf("== %s\n%s", argv[i],
                  full_digest(lf::extract_page_content(lf::HtmlDocument::parse(html))).c_str());
    }
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--dump-random") {
    Random r{std::stoull(argv[2])};
    const std::size_t count = std::stoul(argv[3]);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string html = random_document(r);
      std::printf("== random %zu\n%s", i,
                  full_digest(lf::extract_page_content(lf::HtmlDocument::parse(html))).c_str());
    }
    return 0;
  }
  // The scans' table: each page of SCAN_CASES at its count and at twice that, parse + extraction
  // timed (best of RUNS); work that grows with the page's square shows as a ratio near 4.
  if (argc >= 2 && std::string(argv[1]) == "--scans") {
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
    const double most_ratio = 3.0;
    bool within = true;
    std::printf("%-20s %10s %12s %12s %12s %8s\n", "case", "count", "page bytes", "best ms",
                "2x best ms", "ratio");
    for (const auto& scan : SCAN_CASES) {
      double best[2] = {0, 0};
      std::size_t bytes = 0;
      for (int size = 0; size < 2; ++size) {
        const std::string html = scan_page(scan.name, scan.count << size);
        if (size == 0) bytes = html.size();
        for (int i = 0; i < runs; ++i) {
          const auto start = std::chrono::steady_clock::now();
          const lf::HtmlDocument document = lf::HtmlDocument::parse(html);
          const lf::PageContent page = lf::extract_page_content(document);
          const double ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start).count();
          best[size] = i == 0 ? ms : std::min(best[size], ms);
        }
      }
      const double ratio = best[1] / best[0];
      within = within && ratio <= most_ratio;
      std::printf("%-20s %10zu %12zu %12.1f %12.1f %8.2f%s\n", scan.name, scan.count, bytes,
                  best[0], best[1], ratio, ratio <= most_ratio ? "" : "  (grows faster than the page)");
    }
    std::printf("peak RSS: %.1f MiB\n", peak_rss_mib());
    return within ? 0 : 1;
  }
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--write") {
    const std::string html = page_for(argv[2], argc == 5 ? std::stoul(argv[4]) : default_count(argv[2]));
    if (html.empty()) return 2;
    std::ofstream(argv[3], std::ios::binary) << html;
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: page_text_bench landing|deep|deep-matching|deep-NAME|SCAN [RUNS] [LEVELS] [--http]\n"
                         "       page_text_bench --write CASE FILE [LEVELS]\n"
                         "       page_text_bench --scans [RUNS]\n"
                         "       page_text_bench --dump FILE... | --dump-random SEED COUNT\n"
                         "SCAN: flat-list font-sheet kept-paragraphs many-colours many-theme-colours many-ratings\n"
                         "NAME:");
    for (const DeepToken& token : DEEP_TOKENS) std::fprintf(stderr, " %s", token.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::string name = argv[1];
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 7;
  const std::size_t levels = argc > 3 ? std::stoul(argv[3]) : default_count(name);
  const std::string html = page_for(name, levels);
  if (html.empty()) {
    std::fprintf(stderr, "unknown case: %s\n", name.c_str());
    return 2;
  }
  const bool over_http = argc > 4 && std::string(argv[4]) == "--http";
  lf::test::LoopbackServer server;
  std::optional<lf::Runtime> runtime;
  if (over_http) {
    server.server.Get("/", [&html](const httplib::Request&, httplib::Response& response) {
      response.set_content(html, "text/html; charset=utf-8");
    });
    server.start();
    runtime.emplace(2);
  }
  // The page text as fetch_page holds it before parsing: straight from memory, or over HTTP.
  auto page_text = [&]() -> std::string {
    if (!over_http) return html;
    auto fetched = lf::asio::co_spawn(runtime->task_executor(),
                                  lf::fetch_html_over_http(server.url("/"), "en"), lf::asio::use_future);
    return fetched.get();
  };
  const double baseline = peak_rss_mib();

  std::vector<double> parse_ms, total_ms;
  std::string digest;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const lf::HtmlDocument document = lf::HtmlDocument::parse(page_text());
    const auto parsed = std::chrono::steady_clock::now();
    const lf::PageContent page = lf::extract_page_content(document);
    const auto done = std::chrono::steady_clock::now();
    parse_ms.push_back(std::chrono::duration<double, std::milli>(parsed - start).count());
    total_ms.push_back(std::chrono::duration<double, std::milli>(done - start).count());
    const std::string s = summary(page);
    if (!digest.empty() && s != digest) {
      std::fprintf(stderr, "results differ between runs\n");
      return 1;
    }
    digest = s;
  }
  auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("case: %s, page: %zu bytes, runs: %d%s\n", name.c_str(), html.size(), runs,
              over_http ? ", over HTTP" : "");
  std::printf("%s best %.1f ms, median %.1f ms\n",
              over_http ? "fetch + parse:       " : "parse only:          ", best(parse_ms),
              median(parse_ms));
  std::printf("%s best %.1f ms, median %.1f ms\n",
              over_http ? "fetch + parse + extr:" : "parse + extraction:  ", best(total_ms),
              median(total_ms));
  std::printf("peak RSS: %.1f MiB (%.1f MiB before the first parse, page included)\n",
              peak_rss_mib(), baseline);
  std::printf("results: %s\n", digest.c_str());
  return 0;
}
