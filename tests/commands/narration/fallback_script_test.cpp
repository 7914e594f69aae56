/*
 * Checks fallback_script, which turns a page's text lines, its highlights and a language code into
 * five script parts (hook, problem, product, proof, call to action). The first trimmed content
 * line of at least six bytes is the product's name. Features fill the product line, the first
 * price and rating fill the proof, and a page call to action is put before the closing line. Where
 * nothing is known, a per-language tool word stands in for the name and features, and the proof
 * repeats the closing line. Language codes are matched against FALLBACK_TABLE, and any code not
 * found there gives English.
 */
#include "commands/narration/fallback_script.h"

#include <gtest/gtest.h>

#include <tuple>

namespace lf {
namespace {

// A tuple lets one EXPECT_EQ cover all five parts and print each one when they differ.
std::tuple<std::string, std::string, std::string, std::string, std::string> as_tuple(
    const ScriptParts& p) {
  // The order here must match the order of LanguageCase::parts: hook, problem, product, proof,
  // cta.
  return {p.hook, p.problem, p.product, p.proof, p.cta};
}

// Highlights with one list filled.
Highlights only(std::vector<std::string> Highlights::*list, std::vector<std::string> values) {
  // `list` is a pointer to one member of Highlights, so a single helper can fill features, prices
  // or ratings and leave the other lists empty.
  Highlights highlights;
  highlights.*list = std::move(values);
  return highlights;
}

struct LanguageCase {
  std::string lang;
  // When false, both the content and every highlight list stay empty.
  bool with_page;  // page lines and highlights, or nothing at all
  // Expected parts in the same order as as_tuple.
  std::array<std::string, 5> parts;
};

// Every language, once with a page title, features, a price, a rating and a call to action, and
// once with nothing to go on.
const LanguageCase LANGUAGE_CASES[] = {
    {"en", true, {"Still doing it all by hand? Meet Acme Notes.",
      "Every minute lost to a clunky tool is a minute you never get back.",
      "Acme Notes takes it off your plate: Fast sync · Offline mode.",
      "$9.99 · ★ 4.8 → and thousands have already switched.",
      "Start free · Get started today → link below."}},
    {"en", false, {"Still doing it all by hand? Meet this tool.",
      "Every minute lost to a clunky tool is a minute you never get back.",
      "this tool takes it off your plate: this tool.",
      "Get started today → link below.",
      "Get started today → link below."}},
    {"zh", true, {"还在手动一步步操作？Acme Notes来了。",
      "浪费在繁琐工具上的每一分钟，都再也回不来。",
      "Acme Notes直接替你搞定：Fast sync · Offline mode。",
      "$9.99 · ★ 4.8，已有数万人换用。",
      "Start free · 现在就开始，链接在下方。"}},
    {"zh", false, {"还在手动一步步操作？这个工具来了。",
      "浪费在繁琐工具上的每一分钟，都再也回不来。",
      "这个工具直接替你搞定：这个工具。",
      "现在就开始，链接在下方。",
      "现在就开始，链接在下方。"}},
    {"ja", true, {"まだ手作業ですか？Acme Notesをご覧ください。",
      "面倒なツールに取られた時間は、二度と戻りません。",
      "Acme Notesがその作業を代行します：Fast sync · Offline mode。",
      "$9.99 · ★ 4.8。すでに多くのユーザーが乗り換えています。",
      "Start free · 今すぐ始めましょう。リンクは説明欄に。"}},
    {"ja", false, {"まだ手作業ですか？このツールをご覧ください。",
      "面倒なツールに取られた時間は、二度と戻りません。",
      "このツールがその作業を代行します：このツール。",
      "今すぐ始めましょう。リンクは説明欄に。",
      "今すぐ始めましょう。リンクは説明欄に。"}},
    {"ko", true, {"아직 손으로 하고 있어요? Acme Notes로 반복 작업은 이제 그만.",
      "번거로운 도구에 쓴 시간은 돌아오지 않습니다.",
      "Acme Notes 하나가 그 일을 합니다: Fast sync · Offline mode.",
      "$9.99 · ★ 4.8. 이미 수만 명이 전환했습니다.",
      "Start free · 지금 시작하세요. 링크는 설명란에 있습니다."}},
    {"ko", false, {"아직 손으로 하고 있어요? 이 도구로 반복 작업은 이제 그만.",
      "번거로운 도구에 쓴 시간은 돌아오지 않습니다.",
      "이 도구 하나가 그 일을 합니다: 이 도구.",
      "지금 시작하세요. 링크는 설명란에 있습니다.",
      "지금 시작하세요. 링크는 설명란에 있습니다."}},
    {"de", true, {"Noch alles von Hand? Acme Notes macht es automatisch.",
      "Jede Minute mit einem umständlichen Tool ist eine verlorene Minute.",
      "Acme Notes übernimmt das für dich: Fast sync · Offline mode.",
      "$9.99 · ★ 4.8 → Tausende sind bereits gewechselt.",
      "Start free · Jetzt starten → der Link ist unten."}},
    {"de", false, {"Noch alles von Hand? dieses Tool macht es automatisch.",
      "Jede Minute mit einem umständlichen Tool ist eine verlorene Minute.",
      "dieses Tool übernimmt das für dich: dieses Tool.",
      "Jetzt starten → der Link ist unten.",
      "Jetzt starten → der Link ist unten."}},
    {"fr", true, {"Vous faites encore tout à la main ? Acme Notes s'en charge.",
      "Chaque minute perdue sur un outil compliqué est définitivement perdue.",
      "Acme Notes fait le travail à votre place : Fast sync · Offline mode.",
      "$9.99 · ★ 4.8 → des milliers ont déjà changé.",
      "Start free · Commencez maintenant → le lien est ci-dessous."}},
    {"fr", false, {"Vous faites encore tout à la main ? cet outil s'en charge.",
      "Chaque minute perdue sur un outil compliqué est définitivement perdue.",
      "cet outil fait le travail à votre place : cet outil.",
      "Commencez maintenant → le lien est ci-dessous.",
      "Commencez maintenant → le lien est ci-dessous."}},
    {"es", true, {"¿Sigues haciéndolo todo a mano? Acme Notes lo hace por ti.",
      "Cada minuto perdido con una herramienta torpe no vuelve jamás.",
      "Acme Notes se encarga del trabajo: Fast sync · Offline mode.",
      "$9.99 · ★ 4.8 → miles ya han cambiado.",
      "Start free · Empieza hoy → el enlace está abajo."}},
    {"es", false, {"¿Sigues haciéndolo todo a mano? esta herramienta lo hace por ti.",
      "Cada minuto perdido con una herramienta torpe no vuelve jamás.",
      "esta herramienta se encarga del trabajo: esta herramienta.",
      "Empieza hoy → el enlace está abajo.",
      "Empieza hoy → el enlace está abajo."}},
    {"pt", true, {"Ainda fazendo tudo à mão? Acme Notes resolve isso.",
      "Cada minuto perdido em uma ferramenta complicada não volta.",
      "Acme Notes cuida do trabalho para você: Fast sync · Offline mode.",
      "$9.99 · ★ 4.8 → milhares já migraram.",
      "Start free · Comece agora → o link está abaixo."}},
    {"pt", false, {"Ainda fazendo tudo à mão? esta ferramenta resolve isso.",
      "Cada minuto perdido em uma ferramenta complicada não volta.",
      "esta ferramenta cuida do trabalho para você: esta ferramenta.",
      "Comece agora → o link está abaixo.",
      "Comece agora → o link está abaixo."}},
};

TEST(FallbackScript, EveryLanguageWithAndWithoutPageFacts) {
  for (const auto& c : LANGUAGE_CASES) {
    Highlights highlights;
    std::string content;
    if (c.with_page) {
      // Two lines: the first becomes the name "Acme Notes". The expected product line shows only
      // the first two features joined by " · " ("Fast sync · Offline mode"), so "Teams" is
      // dropped. The logo appears in no expected part.
      content = "Acme Notes\nSync everything, everywhere";
      highlights.features = {"Fast sync", "Offline mode", "Teams"};
      highlights.prices = {"$9.99"};
      highlights.ratings = {"4.8"};
      highlights.ctas = {"Start free"};
      highlights.logos = {"Acme"};
    }
    // The proof joins the price and "★ " plus the rating with " · ". The page's call to action
    // "Start free" goes before the language's closing line.
    ScriptParts parts = fallback_script(content, highlights, c.lang);
    EXPECT_EQ(as_tuple(parts),
              std::make_tuple(c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4]))
        << c.lang << (c.with_page ? " with page" : " empty");
  }
}

TEST(FallbackScript, MendedJapaneseAndKoreanWords) {
  // Japanese puts the full stop "。" straight after the proof facts, where English uses " →".
  EXPECT_EQ(fallback_script("", only(&Highlights::prices, {"¥980"}), "ja").proof,
            "¥980。すでに多くのユーザーが乗り換えています。");
  EXPECT_EQ(fallback_script("", {}, "ko").problem, "번거로운 도구에 쓴 시간은 돌아오지 않습니다.");
}

TEST(FallbackScript, UnknownCodesUseEnglish) {
  const ScriptParts english = fallback_script("", {}, "en");
  // Codes must match exactly. A region suffix, upper case, an empty code or a leading space each
  // falls back to the English text.
  for (const char* lang : {"en-US", "EN", "", "xx", "zh-TW", " de"})
    EXPECT_EQ(as_tuple(fallback_script("", {}, lang)), as_tuple(english)) << "'" << lang << "'";
  // Portuguese, the last table entry, is still picked by its exact code.
  EXPECT_EQ(fallback_script("", {}, "pt").problem,
            "Cada minuto perdido em uma ferramenta complicada não volta.");
}

TEST(FallbackScript, ShortLinesAreSkippedAndLinesAreTrimmed) {
  // "Hi" (two bytes) is skipped. "  Acme Notes  \r" loses its blanks and its carriage return. The
  // next line, "Sync everything, everywhere", stands in for the features, since none are given.
  ScriptParts parts =
      fallback_script("Hi\n  Acme Notes  \r\nSync everything, everywhere", {}, "en");
  EXPECT_EQ(parts.hook, "Still doing it all by hand? Meet Acme Notes.");
  EXPECT_EQ(parts.product, "Acme Notes takes it off your plate: Sync everything, everywhere.");
  // With no price or rating, the proof is the same closing line as the cta.
  EXPECT_EQ(parts.proof, "Get started today → link below.");
  EXPECT_EQ(parts.cta, "Get started today → link below.");
}

TEST(FallbackScript, ContentLineLengthCountsUtf8Bytes) {
  struct Case {
    std::string content;
    std::string title;
  } cases[] = {
      {"Hello\nHello!", "Hello!"},          // five bytes are too few, six are enough
      {"你好\nrest", "你好"},                // two Chinese characters are six bytes
      {"\u3000\u00a0\tAcme Notes\u2028\n", "Acme Notes"},  // Unicode white space is trimmed
      {"  abc  \n\n\n", "this tool"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fallback_script(c.content, {}, "en").hook,
              "Still doing it all by hand? Meet " + c.title + ".")
        << c.content;
}

TEST(FallbackScript, OneContentLineWithoutFeaturesUsesTheToolWord) {
  // A lone line gives the name but leaves nothing for the features, so the German tool word
  // "dieses Tool" fills the spot after the colon.
  ScriptParts parts = fallback_script("Acme Notes", {}, "de");
  EXPECT_EQ(parts.product, "Acme Notes übernimmt das für dich: dieses Tool.");
}

TEST(FallbackScript, EmptyGermanPage) {
  // With no content, the tool word fills both the name and the features. It stays lower-case even
  // at the start of the hook.
  ScriptParts parts = fallback_script("", {}, "de");
  EXPECT_EQ(parts.hook, "Noch alles von Hand? dieses Tool macht es automatisch.");
  EXPECT_EQ(parts.product, "dieses Tool übernimmt das für dich: dieses Tool.");
  EXPECT_EQ(parts.proof, "Jetzt starten → der Link ist unten.");
  EXPECT_EQ(parts.cta, "Jetzt starten → der Link ist unten.");
}

TEST(FallbackScript, FactsFromPriceOrRatingAlone) {
  // Only the first rating is used ("4.5/5", not "3"), and it gets the "★ " prefix. With no price,
  // nothing is joined before it.
  EXPECT_EQ(fallback_script("Acme Notes", only(&Highlights::ratings, {"4.5/5", "3"}), "en").proof,
            "★ 4.5/5 → and thousands have already switched.");
  // Only the first price "$19" is used. With no rating, no " · " separator is added.
  EXPECT_EQ(fallback_script("Acme Notes", only(&Highlights::prices, {"$19", "$29"}), "en").proof,
            "$19 → and thousands have already switched.");
  // A single feature is used as it is, with no separator.
  EXPECT_EQ(fallback_script("Acme Notes", only(&Highlights::features, {"Only one"}), "en").product,
            "Acme Notes takes it off your plate: Only one.");
}

TEST(FallbackScript, FeaturesTokenInsideTheTitleIsReplacedToo) {
  // "{features}" inside the name line is replaced by the joined features before the name is used,
  // so both the hook and the product show "Acme Sync Notes".
  ScriptParts parts = fallback_script("Acme {features} Notes", only(&Highlights::features, {"Sync"}), "en");
  EXPECT_EQ(parts.hook, "Still doing it all by hand? Meet Acme Sync Notes.");
  EXPECT_EQ(parts.product, "Acme Sync Notes takes it off your plate: Sync.");
}

TEST(FallbackScript, TableHoldsEightLanguagesInOrder) {
  std::string codes;
  // Each language is followed by a space, so the expected string ends with one.
  for (const auto& texts : FALLBACK_TABLE) codes += std::string(texts.lang) + " ";
  EXPECT_EQ(codes, "en zh ja ko de fr es pt ");
}

}  // namespace
}  // namespace lf
