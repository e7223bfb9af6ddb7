#pragma once
// The text table: every text the user sees, looked up by key, in English or German as the
// system language decides.

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace sparescope::core {

struct LanguageRow {
  std::string key;
  std::string english;
  std::string german;
};

class LNG {
 public:
  // Empties the table and refills it in the system language; may be called any number of
  // times, each call gives the same table.
  static void Init();
  // Adds every key with its German text when sLanguage is exactly "german", else with its
  // English text. Expects an empty table.
  static void CreateLanguageDictionaries(const std::string& sLanguage);
  // The text of sKey, or sDefaultText when the table has no such key. Logs "No entries in
  // hash table!" while the table is empty, and "Key = ... is not found." for an empty key.
  static std::string Get(std::string_view sKey, std::string_view sDefaultText);
  // "de" when the system language is German, else "". Does not touch the table.
  static std::string GetHelpFileName();

  // The system language's English name ("German", "English"). By default taken from the
  // environment (LC_ALL, LC_MESSAGES, LANG: the first one set and not empty); the window
  // layer may supply its own source. An empty function restores the default.
  using LanguageProvider = std::function<std::string()>;
  static void SetSystemLanguageProvider(LanguageProvider provider);
  static std::string GetSystemLanguage();
  // "German" for a locale name starting with "de" ("de", "de_DE.UTF-8", "de_AT@euro"), else
  // "English" (also for "C", "POSIX", the empty name and languages without texts).
  static std::string LanguageFromLocale(std::string_view locale);

  // Every key with both texts, in no particular order.
  static std::span<const LanguageRow> Table();
  // Number of entries currently in the table.
  static std::size_t Count() { return LanguageText.size(); }

  // Empties the table and restores the default language source (tests only).
  static void ResetForTests();

 private:
  static inline std::map<std::string, std::string, std::less<>> LanguageText;
  static inline LanguageProvider languageProvider;
};

}  // namespace sparescope::core
