#include "core/LNG.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "BuildConfig.h"
#include "platform/log/Log.h"

namespace sparescope::core {

namespace {

using platform::Log;

std::vector<LanguageRow> BuildTable() {
  std::vector<LanguageRow> rows = {
#include "core/LanguageTable.inc"
  };
  // The patent notice names the patents of the build, so it is composed here.
  const std::string patents = config::PATENTS;
  rows.push_back(
      {"PATENTS",
       "This product is protected by one or more of the following patents:\n\t" + patents +
           "\nOther patents pending.",
       "Dieses Produkt ist durch eines oder mehrere der folgenden Patente geschützt:\n\t" +
           patents + "\nWeitere Patente angemeldet."});
  return rows;
}

// As the C library picks the language of messages: the first set of LC_ALL, LC_MESSAGES and
// LANG is the locale, and unless that is "C" or "POSIX" (or unset) the first entry of the
// colon-separated LANGUAGE list comes before it. The application hands LNG the platform's own
// answer instead (SDL's preferred locales, the device's language on phones); this is what
// programs without a window get.
std::string LanguageFromEnvironment() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  const std::string base = locale.substr(0, locale.find_first_of(".@"));
  if (!locale.empty() && base != "C" && base != "POSIX") {
    if (const char* list = std::getenv("LANGUAGE")) {
      const std::string_view entries(list);
      std::size_t begin = 0;
      while (begin < entries.size()) {
        const std::size_t end = std::min(entries.find(':', begin), entries.size());
        if (end > begin) {
          return LNG::LanguageFromLocale(entries.substr(begin, end - begin));
        }
        begin = end + 1;
      }
    }
  }
  return LNG::LanguageFromLocale(locale);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void LNG::Init() {
  LanguageText.clear();
  CreateLanguageDictionaries(Lower(GetSystemLanguage()));
}

void LNG::CreateLanguageDictionaries(const std::string& sLanguage) {
  const bool german = sLanguage == "german";
  for (const LanguageRow& row : Table()) {
    LanguageText.insert_or_assign(row.key, german ? row.german : row.english);
  }
}

std::string LNG::Get(std::string_view sKey, std::string_view sDefaultText) {
  if (LanguageText.empty()) {
    Log::Info("No entries in hash table!");
  }
  if (sKey.empty()) {
    Log::Info("Key = " + std::string(sKey) + " is not found.");
    return std::string(sDefaultText);
  }
  const auto found = LanguageText.find(sKey);
  return found != LanguageText.end() ? found->second : std::string(sDefaultText);
}

std::string LNG::GetHelpFileName() {
  return Lower(GetSystemLanguage()) == "german" ? "de" : "";
}

void LNG::SetSystemLanguageProvider(LanguageProvider provider) {
  languageProvider = std::move(provider);
}

std::string LNG::GetSystemLanguage() {
  return languageProvider ? languageProvider() : LanguageFromEnvironment();
}

std::string LNG::LanguageFromLocale(std::string_view locale) {
  const bool german = locale.size() >= 2 &&
                      std::tolower(static_cast<unsigned char>(locale[0])) == 'd' &&
                      std::tolower(static_cast<unsigned char>(locale[1])) == 'e';
  return german ? "German" : "English";
}

std::span<const LanguageRow> LNG::Table() {
  static const std::vector<LanguageRow> rows = BuildTable();
  return rows;
}

void LNG::ResetForTests() {
  LanguageText.clear();
  languageProvider = nullptr;
}

}  // namespace sparescope::core
