/*
 * Looks up a language code in a fixed table of eight entries, giving its English name, its locale
 * and an Accept-Language value; an unknown code gives itself as its name, no locale, and an
 * English-only Accept-Language.
 */
#include "platform/languages.h"

#include <array>

namespace lf {

namespace {

struct Language {
  const char* code;
  const char* name;
  const char* locale;
};

constexpr std::array<Language, 8> kLanguages = {{
    {"en", "English", "en-US"},
    {"zh", "Chinese (Simplified)", "zh-CN"},
    {"ja", "Japanese", "ja-JP"},
    {"ko", "Korean", "ko-KR"},
    {"de", "German", "de-DE"},
    {"fr", "French", "fr-FR"},
    {"es", "Spanish", "es-ES"},
    {"pt", "Portuguese", "pt-BR"},
}};

// Linear search by exact, case-sensitive match on the code; null when no entry has it.
const Language* find(const std::string& code) {
  for (const auto& l : kLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

}  // namespace

std::string language_name(const std::string& code) {
  const Language* l = find(code);
  return l ? l->name : code;
}

std::optional<std::string> locale_for_lang(const std::string& code) {
  const Language* l = find(code);
  if (!l) return std::nullopt;
  return std::string(l->locale);
}

std::string accept_language(const std::string& code) {
  auto locale = locale_for_lang(code);
  if (!locale) return "en-US,en;q=0.9";
  // The part of the locale before its dash: "zh-CN" gives "zh", so the result is
  // "zh-CN,zh;q=0.9,en;q=0.8".
  std::string language = locale->substr(0, locale->find('-'));
  return *locale + "," + language + ";q=0.9,en;q=0.8";
}

}  // namespace lf
