/*
 * Turns locale names into English language names through a fixed table and decides which locale
 * counts. ResolveSystemLanguage() puts the candidates in order, and the first one that
 * LanguageOfLocale() knows wins. The environment comes in as a function, so the order can be tried
 * with made-up values; ReadEnvironment() supplies the real ones.
 */
#include "platform/window/SystemLanguage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace sparescope::platform {

namespace {
// ISO 639 codes (two letters, and the three-letter codes some systems report) to English names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 52> LANGUAGES{{
    {"af", "Afrikaans"},  {"ar", "Arabic"},    {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"bs", "Bosnian"},    {"ca", "Catalan"},   {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},     {"deu", "German"},   {"ger", "German"},    {"el", "Greek"},
    {"en", "English"},    {"eng", "English"},  {"es", "Spanish"},    {"et", "Estonian"},
    {"eu", "Basque"},     {"fa", "Persian"},   {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},     {"ga", "Irish"},     {"he", "Hebrew"},     {"hi", "Hindi"},
    {"hr", "Croatian"},   {"hu", "Hungarian"}, {"id", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},    {"iw", "Hebrew"},    {"ja", "Japanese"},   {"ko", "Korean"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},   {"nb", "Norwegian"},  {"nl", "Dutch"},
    {"nn", "Norwegian"},  {"no", "Norwegian"}, {"pl", "Polish"},     {"pt", "Portuguese"},
    {"ro", "Romanian"},   {"ru", "Russian"},   {"sk", "Slovak"},     {"sl", "Slovenian"},
    {"sq", "Albanian"},   {"sr", "Serbian"},   {"sv", "Swedish"},    {"th", "Thai"},
    {"tr", "Turkish"},    {"uk", "Ukrainian"}, {"vi", "Vietnamese"}, {"zh", "Chinese"},
}};

// Cuts off codeset and modifier first, so "C.UTF-8" counts as "C". The comparison is
// case-sensitive.
bool IsCLocale(std::string_view locale) {
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  // Without another colon, end is the text's length and begin then passes it, which ends the loop.
  // Empty parts are skipped: "de::en" gives "de" and "en".
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find(':', begin), text.size());
    if (end > begin) {
      parts.push_back(text.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return parts;
}
}  // namespace

std::optional<std::string> LanguageOfLocale(std::string_view locale) {
  // The language is what comes before the territory, codeset or modifier: "de" of "de_AT.UTF-8".
  const std::string_view code = locale.substr(0, locale.find_first_of("_-.@"));
  // Table codes have two or three letters, so "POSIX" is turned away by its length.
  if (code.empty() || code.size() > 3) {
    return std::nullopt;
  }
  std::string lower(code);
  // std::tolower is undefined for negative values, hence the unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [key, name] : LANGUAGES) {
    if (key == lower) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

std::string ResolveSystemLanguage(const EnvironmentReader& environment,
                                  const std::vector<std::string>& preferredLocales) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = environment(name);
    // An empty variable counts as unset. The first non-empty one is final, even if its language
    // turns out to be unknown.
    if (value && !value->empty()) {
      locale = std::move(value);
      break;
    }
  }
  std::vector<std::string> candidates;
  // Under a "C" locale LANGUAGE is not read at all.
  if (locale && !IsCLocale(*locale)) {
    if (std::optional<std::string> list = environment("LANGUAGE")) {
      candidates = SplitColons(*list);
    }
    candidates.push_back(*locale);
  }
  candidates.insert(candidates.end(), preferredLocales.begin(), preferredLocales.end());
  for (const std::string& candidate : candidates) {
    if (std::optional<std::string> language = LanguageOfLocale(candidate)) {
      return *language;
    }
  }
  // Reached only when no candidate gave a name: LANG=C with a preferred "de_DE" is still "German".
  if (locale && IsCLocale(*locale)) {
    return "English";
  }
  return std::string(UNKNOWN_LANGUAGE);
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) {
    return std::nullopt;
  }
  // Copied, because a later change to the environment may invalidate the pointer.
  return std::string(value);
}

}  // namespace sparescope::platform
