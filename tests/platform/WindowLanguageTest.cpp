/*
 * Checks how a locale name becomes an English language name, and how environment variables and the
 * platform's own locales are weighed to pick the system language. Both tests run a table of cases
 * through one loop, with a trace naming the failing row. The second test supplies its variables
 * through a callback instead of changing those of the process.
 */
#include "platform/window/SystemLanguage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

TEST(WindowLanguageTest, LocaleNamesGiveEnglishLanguageNames) {
  struct Case {
    const char* locale;
    const char* language;  // null: no language
  };
  // Region, charset, modifier and letter case make no difference, and both '_' and '-' may follow
  // the language code. Two- and three-letter codes work, but a written-out name such as "german"
  // gives no value.
  const Case cases[] = {
      {"de_DE.UTF-8", "German"},  {"de_AT", "German"},      {"de-CH", "German"},
      {"DE", "German"},           {"de_DE@euro", "German"}, {"deu", "German"},
      {"en_US.UTF-8", "English"}, {"fr_FR", "French"},      {"pt_BR", "Portuguese"},
      {"zh-Hans-CN", "Chinese"},  {"nb_NO", "Norwegian"},   {"C", nullptr},
      {"POSIX", nullptr},         {"C.UTF-8", nullptr},     {"", nullptr},
      {"xx_YY", nullptr},         {"german", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::optional<std::string> language = LanguageOfLocale(c.locale);
    if (c.language) {
      ASSERT_TRUE(language.has_value());
      EXPECT_EQ(*language, c.language);
    } else {
      EXPECT_FALSE(language.has_value());
    }
  }
}

TEST(WindowLanguageTest, TheEnvironmentIsReadAsTheCLibraryReadsIt) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Environment environment;
    std::vector<std::string> preferred;
    const char* expected;
  };
  // A C locale yields to a platform locale (C.UTF-8 with de_DE gives German) and counts as English
  // when the platform offers none.
  const Case cases[] = {
      {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, {}, "German"},
      {"LC_MESSAGES before LANG",
       {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_AT.UTF-8"}},
       {},
       "German"},
      {"LC_ALL before both",
       {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}},
       {},
       "French"},
      {"LANGUAGE list first", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "xx:de:en"}}, {}, "German"},
      {"LANGUAGE ignored in the C locale", {{"LANG", "C"}, {"LANGUAGE", "de"}}, {}, "English"},
      {"empty values are unset", {{"LC_ALL", ""}, {"LANG", "de_DE"}}, {}, "German"},
      {"platform locales when the environment is empty", {}, {"de_CH", "en_US"}, "German"},
      {"environment before the platform", {{"LANG", "en_GB"}}, {"de_DE"}, "English"},
      {"C locale, platform knows better", {{"LANG", "C.UTF-8"}}, {"de_DE"}, "German"},
      {"nothing at all", {}, {}, "Unknown"},
      {"nothing known", {{"LANG", "xx_YY"}}, {"zz"}, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An absent name gives nullopt while a variable set to "" gives an empty string, so treating
    // empty values as unset is left to ResolveSystemLanguage.
    const EnvironmentReader reader = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) {
        return std::nullopt;
      }
      return found->second;
    };
    EXPECT_EQ(ResolveSystemLanguage(reader, c.preferred), c.expected);
  }
}

}  // namespace
}  // namespace sparescope::platform
