/*
 * Writes the five script parts from a fixed per-language table, with no network call. The title is
 * the first meaningful line of the page text. The features come from the highlights, or else from
 * the second such line. The proof comes from the first price and rating. When a source is empty,
 * the language's tool word or CTA is used in its place. Templates are filled by plain substring
 * replacement, so page text is inserted exactly as it stands.
 */
#include "commands/narration/fallback_script.h"

#include "platform/unicode_text.h"

#include <vector>

namespace lf {

// English must stay at index 0: texts_for returns this entry for any language it does not find.
const std::array<FallbackTexts, 8> FALLBACK_TABLE = {{
    {"en",
     "this tool",
     "Still doing it all by hand? Meet {title}.",
     "Every minute lost to a clunky tool is a minute you never get back.",
     "{title} takes it off your plate: {features}.",
     "{facts} → and thousands have already switched.",
     "Get started today → link below."},
    {"zh",
     "这个工具",
     "还在手动一步步操作？{title}来了。",
     "浪费在繁琐工具上的每一分钟，都再也回不来。",
     "{title}直接替你搞定：{features}。",
     "{facts}，已有数万人换用。",
     "现在就开始，链接在下方。"},
    {"ja",
     "このツール",
     "まだ手作業ですか？{title}をご覧ください。",
     "面倒なツールに取られた時間は、二度と戻りません。",
     "{title}がその作業を代行します：{features}。",
     "{facts}。すでに多くのユーザーが乗り換えています。",
     "今すぐ始めましょう。リンクは説明欄に。"},
    {"ko",
     "이 도구",
     "아직 손으로 하고 있어요? {title}로 반복 작업은 이제 그만.",
     "번거로운 도구에 쓴 시간은 돌아오지 않습니다.",
     "{title} 하나가 그 일을 합니다: {features}.",
     "{facts}. 이미 수만 명이 전환했습니다.",
     "지금 시작하세요. 링크는 설명란에 있습니다."},
    {"de",
     "dieses Tool",
     "Noch alles von Hand? {title} macht es automatisch.",
     "Jede Minute mit einem umständlichen Tool ist eine verlorene Minute.",
     "{title} übernimmt das für dich: {features}.",
     "{facts} → Tausende sind bereits gewechselt.",
     "Jetzt starten → der Link ist unten."},
    {"fr",
     "cet outil",
     "Vous faites encore tout à la main ? {title} s'en charge.",
     "Chaque minute perdue sur un outil compliqué est définitivement perdue.",
     "{title} fait le travail à votre place : {features}.",
     "{facts} → des milliers ont déjà changé.",
     "Commencez maintenant → le lien est ci-dessous."},
    {"es",
     "esta herramienta",
     "¿Sigues haciéndolo todo a mano? {title} lo hace por ti.",
     "Cada minuto perdido con una herramienta torpe no vuelve jamás.",
     "{title} se encarga del trabajo: {features}.",
     "{facts} → miles ya han cambiado.",
     "Empieza hoy → el enlace está abajo."},
    {"pt",
     "esta ferramenta",
     "Ainda fazendo tudo à mão? {title} resolve isso.",
     "Cada minuto perdido em uma ferramenta complicada não volta.",
     "{title} cuida do trabalho para você: {features}.",
     "{facts} → milhares já migraram.",
     "Comece agora → o link está abaixo."},
}};

namespace {

// Separates joined features and facts, and sits between the page's own CTA and the table's.
constexpr std::string_view LIST_JOINER = " · ";
constexpr std::string_view RATING_PREFIX = "★ ";
// Shorter lines are navigation crumbs and labels, not a title.
constexpr std::size_t MIN_CONTENT_LINE_BYTES = 6;

// The comparison is exact and case-sensitive, so "EN" or "en-US" also get English.
const FallbackTexts& texts_for(std::string_view lang) {
  for (const FallbackTexts& texts : FALLBACK_TABLE)
    if (texts.lang == lang) return texts;
  return FALLBACK_TABLE[0];
}

// Every occurrence of `token` in `text` replaced, scanning left to right without rescanning
// the inserted value.
std::string replace_all(std::string_view text, std::string_view token, std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    // Example: replace_all("{title} and {title}", "{title}", "X") gives "X and X".
    std::size_t at = text.find(token, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(value);
    // The scan resumes in `text` after the token, so a value that contains the token is never
    // replaced again.
    from = at + token.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string join(const std::vector<std::string_view>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(LIST_JOINER);
    out.append(items[i]);
  }
  return out;
}

// The first two trimmed lines of the page text that are long enough to mean something.
std::vector<std::string_view> content_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (lines.size() < 2 && !content.empty()) {
    // When no line feed is left, end is npos: substr takes the rest, and remove_prefix empties
    // content so the loop ends.
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    // A carriage return before the line feed is White_Space and goes with the trim.
    line = trim_white_space(line);
    // The length is counted in bytes: "Home" (4 bytes) is skipped and "Pricing" (7) is kept, while
    // a two-character CJK line (6 bytes) also passes.
    if (line.size() >= MIN_CONTENT_LINE_BYTES) lines.push_back(line);
  }
  return lines;
}

std::string fill_template(std::string_view templ, std::string_view title, std::string_view features) {
  // "{title}" is replaced first, so a title that itself holds "{features}" gets that filled in as
  // well.
  return replace_all(replace_all(templ, "{title}", title), "{features}", features);
}

}  // namespace

ScriptParts fallback_script(std::string_view content, const Highlights& highlights,
                            std::string_view lang) {
  const FallbackTexts& texts = texts_for(lang);
  std::vector<std::string_view> lines = content_lines(content);

  // With no usable line the English hook reads "Still doing it all by hand? Meet this tool."
  std::string_view title = lines.empty() ? texts.tool_word : lines[0];

  std::string features;
  if (!highlights.features.empty()) {
    // At most the first two features, e.g. "Fast · Free".
    std::vector<std::string_view> first_two(highlights.features.begin(),
                                            highlights.features.begin() +
                                                std::min<std::size_t>(2, highlights.features.size()));
    features = join(first_two);
  } else if (lines.size() >= 2) {
    features = std::string(lines[1]);
  } else {
    features = std::string(texts.tool_word);
  }

  std::vector<std::string_view> facts;
  // The rating text is built in a local string because facts holds only views, and it must outlive
  // the join at the proof line.
  std::string rating;
  if (!highlights.prices.empty()) facts.push_back(highlights.prices.front());
  if (!highlights.ratings.empty()) {
    rating = std::string(RATING_PREFIX) + highlights.ratings.front();
    facts.push_back(rating);
  }

  ScriptParts parts;
  parts.hook = fill_template(texts.hook, title, features);
  parts.problem = std::string(texts.problem);
  parts.product = fill_template(texts.product, title, features);
  // With neither a price nor a rating, the proof repeats the CTA text.
  parts.proof = facts.empty() ? std::string(texts.cta) : replace_all(texts.proof, "{facts}", join(facts));
  // A page CTA goes first, e.g. "Try free · Get started today → link below."
  parts.cta = highlights.ctas.empty()
                  ? std::string(texts.cta)
                  : highlights.ctas.front() + std::string(LIST_JOINER) + std::string(texts.cta);
  return parts;
}

}  // namespace lf
