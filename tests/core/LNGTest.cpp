/*
 * Checks how LNG chooses a language, builds its table and answers lookups, and how LocalizeUI
 * passes the texts on to labels. The language comes from a provider set by the test or from
 * environment variables; Init builds the table from it and Get reads the table, with a fallback
 * for missing keys. Some tests skip the choice and call CreateLanguageDictionaries directly. LNG
 * keeps its state between calls, so the fixture resets it before and after each test. LogCapture
 * shows which lookups write to the log.
 */
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuildConfig.h"
#include "core/Format.h"
#include "core/LNG.h"
#include "core/LocalizeUI.h"
#include "platform/log/Log.h"

namespace sparescope::core {
namespace {

using platform::LogCapture;

// Resetting on both sides keeps a language or table left by other tests out, and keeps this test's
// own from leaking into later ones.
class LngTest : public ::testing::Test {
 protected:
  void SetUp() override { LNG::ResetForTests(); }
  void TearDown() override { LNG::ResetForTests(); }

  // Takes effect at the next LNG::Init(), which asks the provider for the name. The lambda holds
  // its own copy of the name, so the argument may be a temporary.
  static void UseLanguage(const std::string& name) {
    LNG::SetSystemLanguageProvider([name] { return name; });
  }
};

// Sets or clears one environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) {
      // Copies the text, since the setenv or unsetenv below may invalidate the pointer from
      // getenv.
      previous = old;
    }
    // A null value removes the variable, whereas "" sets it to an empty text. The tests need both
    // states.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A copy would restore the variable a second time, possibly after other code had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not copied, so the name must outlive the object; the tests pass literals.
  const char* name;
  // Empty if the variable was not set before, which the destructor must tell apart from a variable
  // set to "".
  std::optional<std::string> previous;
};

// The case of the name does not matter here, and whatever is not German falls back to English,
// whose help name is empty.
TEST_F(LngTest, SystemLanguageChoosesTheColumn) {
  struct Case {
    const char* language;
    const char* exit;
    const char* help;
  } cases[] = {
      {"German", "Beenden", "de"},
      {"GERMAN", "Beenden", "de"},
      {"English", "Exit", ""},
      {"French", "Exit", ""},
      {"", "Exit", ""},
      {"Unknown", "Exit", ""},
  };
  for (const Case& c : cases) {
    UseLanguage(c.language);
    // Called again for each case without a reset, so Init has to replace the language of the case
    // before.
    LNG::Init();
    EXPECT_EQ(LNG::Get("MNU_EXIT", ""), c.exit) << c.language;
    EXPECT_EQ(LNG::GetHelpFileName(), c.help) << c.language;
  }
}

// Region, encoding and modifier do not matter: "de_CH@euro" is German through its "de". A lone "d"
// is too short to match.
TEST_F(LngTest, LocaleNamesMapToGermanOrEnglish) {
  struct Case {
    const char* locale;
    const char* language;
  } cases[] = {
      {"de", "German"},         {"de_DE.UTF-8", "German"},  {"de_AT", "German"},
      {"de_CH@euro", "German"}, {"en_US.UTF-8", "English"}, {"fr_FR", "English"},
      {"C", "English"},         {"POSIX", "English"},       {"", "English"},
      {"d", "English"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LNG::LanguageFromLocale(c.locale), c.language) << c.locale;
  }
}

// Without a platform's answer: LANGUAGE first, unless the locale (the first set of LC_ALL,
// LC_MESSAGES and LANG) is "C", "POSIX" or unset, as the C library does for messages.
TEST_F(LngTest, EnvironmentIsReadInOrderFirstNonEmptyWins) {
  // In each column nullptr means unset and "" means set but empty; both are passed over. In
  // "::en_GB:de" the empty entries are skipped too, so en_GB wins over de.
  struct Case {
    const char* list;
    const char* all;
    const char* messages;
    const char* lang;
    const char* language;
  } cases[] = {
      {nullptr, "de_DE.UTF-8", "en_US", "en_US", "German"},
      {nullptr, "", "de_AT", "en_US", "German"},
      {nullptr, nullptr, "en_GB", "de_DE", "English"},
      {nullptr, nullptr, nullptr, "de_DE", "German"},
      {nullptr, "", "", "", "English"},
      {nullptr, nullptr, nullptr, nullptr, "English"},
      {"de:en", nullptr, nullptr, "en_US.UTF-8", "German"},
      {"::en_GB:de", nullptr, nullptr, "de_DE.UTF-8", "English"},
      {"", nullptr, nullptr, "de_DE.UTF-8", "German"},
      {"de", "C", nullptr, "en_US", "English"},
      {"de", nullptr, nullptr, nullptr, "English"},
  };
  for (const Case& c : cases) {
    // All four variables are set or cleared, so nothing from the machine's own environment gets
    // in. The objects live for one pass of the loop and restore the old values before the next
    // case.
    ScopedEnv list("LANGUAGE", c.list);
    ScopedEnv all("LC_ALL", c.all);
    ScopedEnv messages("LC_MESSAGES", c.messages);
    ScopedEnv lang("LANG", c.lang);
    // No provider is set in this test, so the answer has to come from the environment.
    EXPECT_EQ(LNG::GetSystemLanguage(), c.language)
        << (c.list ? c.list : "-") << " " << (c.all ? c.all : "-") << " "
        << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST_F(LngTest, MissingKeyGivesTheFallbackUnloggedAndEmptyKeyIsLogged) {
  UseLanguage("English");
  LNG::Init();
  // Created after Init, so it holds only what the lookups log.
  LogCapture log;
  EXPECT_EQ(LNG::Get("NO_SUCH_KEY", "fallback"), "fallback");
  EXPECT_EQ(LNG::Get("NO_SUCH_KEY", ""), "");
  EXPECT_EQ(LNG::Get("mnu_exit", "x"), "x");  // keys are case-sensitive
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(LNG::Get("", "fallback"), "fallback");
  // The two spaces after the equals sign are the ones around the empty key.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Key =  is not found."});
}

// Without Init the table is empty after the fixture's reset. Get still returns the fallback but
// logs once per call, so two lookups give two lines.
TEST_F(LngTest, EmptyTableLogsOnEveryLookupUntilInit) {
  LogCapture log;
  EXPECT_EQ(LNG::Get("MNU_EXIT", "Exit?"), "Exit?");
  EXPECT_EQ(LNG::Get("MNU_OK", ""), "");
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"No entries in hash table!", "No entries in hash table!"}));
  UseLanguage("English");
  LNG::Init();
  // Removes the two lines from above, and anything Init may log, so that the last check sees only
  // the new lookup.
  log.Clear();
  EXPECT_EQ(LNG::Get("MNU_OK", ""), "OK");
  EXPECT_TRUE(log.Lines().empty());
}

// A second Init must neither add rows nor change a text, so the count still equals the number of
// table rows.
TEST_F(LngTest, InitTwiceGivesTheSameTable) {
  UseLanguage("German");
  LNG::Init();
  std::map<std::string, std::string> first;
  for (const LanguageRow& row : LNG::Table()) {
    first[row.key] = LNG::Get(row.key, "?");
  }
  LNG::Init();
  EXPECT_EQ(LNG::Count(), LNG::Table().size());
  for (const auto& [key, text] : first) {
    EXPECT_EQ(LNG::Get(key, "?"), text) << key;
  }
}

// Unlike Init, which takes "German" and "GERMAN", this call wants exactly "german" in lower case.
// Any other name gives the English texts and no error.
TEST_F(LngTest, CreateLanguageDictionariesTakesGermanOnlyForTheExactName) {
  for (const char* name : {"German", "deutsch", "de", " german"}) {
    // Without this reset, a text left by the previous name could satisfy the check.
    LNG::ResetForTests();
    LNG::CreateLanguageDictionaries(name);
    EXPECT_EQ(LNG::Get("MNU_BACK", ""), "Back") << name;
  }
  LNG::ResetForTests();
  LNG::CreateLanguageDictionaries("german");
  EXPECT_EQ(LNG::Get("MNU_BACK", ""), "Zurück");
}

TEST_F(LngTest, TableHasEveryKeyOnceWithBothTexts) {
  std::set<std::string> keys;
  for (const LanguageRow& row : LNG::Table()) {
    // insert() reports false in second if the key is already there, which names the duplicate
    // instead of just giving a wrong total below.
    EXPECT_TRUE(keys.insert(row.key).second) << "duplicate " << row.key;
    EXPECT_FALSE(row.english.empty()) << row.key;
    EXPECT_FALSE(row.german.empty()) << row.key;
  }
  // 144 texts of the original table and 19 that the cart, the PDF viewer, downloads, the
  // toolbar's newer buttons, where-used and measuring ask for.
  EXPECT_EQ(keys.size(), 163u);
  for (const char* language : {"english", "german"}) {
    LNG::ResetForTests();
    LNG::CreateLanguageDictionaries(language);
    // Equal to the number of distinct keys, so neither language leaves a row out.
    EXPECT_EQ(LNG::Count(), keys.size()) << language;
  }
}

// Trailing spaces, tabs and line breaks are part of the texts. "Main menu " with its last space
// differs from "Main menu", so a change to a listed text in the table has to be made here as well.
TEST_F(LngTest, TextsAreKeptCharacterForCharacter) {
  struct Case {
    const char* key;
    // Owns its text, because the PATENTS entries are joined at run time and a plain pointer into
    // such a temporary would dangle.
    std::string english;
    std::string german;
  } cases[] = {
      {"MNU_UPDATE_AVAIL",
       "There is a never app version available!\nNew version: {0}\nInstalled version: {1}",
       "Es gibt ein Update für diese Anwendung!\nNeue Version: {0}\nInstallierte Version: {1}"},
      {"GUI_MENU", "Main menu ", "Hauptmenü "},
      {"GUI_MENU_BTN", "<<< Menu ", "<<< Menü "},
      {"MNU_NO_DATA",
       "Failed to load offline and online data!\nPlease check your internet connection and "
       "restart the application!",
       "Es wurden weder Online- noch Offline-Daten gefunden!\nBitte überprüfen Sie Ihre "
       "Internetverbindung und starten das Programm erneut!"},
      {"BASKET_ORDER_SEND", "Your order has been sen!", "Ihre Bestellung wurde gesendet!"},
      {"CONFIRM_Caption", "Confirmation", "Bestätigen"},
      {"GUI_SELECTMODE", "Change selection mode to highlight (green)",
       "Rendermouds Hervorheben (grün)"},
      {"ERR_LOAD1", "Couldnt load resource (assetBundle==null)", "Ladefehler (assetBundle==null)"},
      {"MNU_NORMAL2", "Smooth normals 30°", "Kantenglättung 30°"},
      {"RESOLUTION_CHANGED", "Screen resolution changed to ",
       "Bildschirmauflösung wurde geändert: "},
      {"MNU_QUALITYLEVEL4", "Quality: Beautiful", "Qualität: Schön"},
      {"PATENTS",
       "This product is protected by one or more of the following patents:\n\t" +
           std::string(config::PATENTS) + "\nOther patents pending.",
       "Dieses Produkt ist durch eines oder mehrere der folgenden Patente geschützt:\n\t" +
           std::string(config::PATENTS) + "\nWeitere Patente angemeldet."},
  };
  LNG::CreateLanguageDictionaries("english");
  for (const Case& c : cases) {
    EXPECT_EQ(LNG::Get(c.key, "?"), c.english) << c.key;
  }
  // Empties the English table first, so that the German checks cannot be met by leftovers.
  LNG::ResetForTests();
  LNG::CreateLanguageDictionaries("german");
  for (const Case& c : cases) {
    EXPECT_EQ(LNG::Get(c.key, "?"), c.german) << c.key;
  }
}

// Ties the table to Format: the texts must hold {0} and {1} in the order in which the arguments
// are passed.
TEST_F(LngTest, UpdateAnnouncementFormatsToThreeLines) {
  UseLanguage("English");
  LNG::Init();
  EXPECT_EQ(Format(LNG::Get("MNU_UPDATE_AVAIL", ""), "2.1", "2.0"),
            "There is a never app version available!\nNew version: 2.1\nInstalled version: 2.0");
  UseLanguage("German");
  // Changes from English to German in mid-test, with a new provider and Init but no reset.
  LNG::Init();
  EXPECT_EQ(Format(LNG::Get("GUI_FULLSCREEN", ""), 1920, 1080), "Vollbild-Modus (1920x1080)");
}

// Records what LocalizeUI writes.
struct FakeLabel : TextTarget {
  explicit FakeLabel(std::string text) : text(std::move(text)) {}
  void SetText(const std::string& value) override {
    text = value;
    ++calls;
  }
  std::string text;
  // Shows whether SetText was called at all, even if it wrote the text already there.
  int calls = 0;
};

// Labels and keys are paired by position. No Init is called here, so Awake has to fill the table
// itself. An unknown key puts "NOPE not found!" on its label and logs nothing.
TEST_F(LngTest, LocalizeUiSetsEveryLabelAndRemovesItself) {
  UseLanguage("German");
  // Declared before the component, which gets plain pointers to the labels, so they outlive it.
  FakeLabel exit("-"), back("-"), unknown("-");
  int removed = 0;
  LocalizeUI component("MenuCanvas", {&exit, &back, &unknown}, {"MNU_EXIT", "MNU_BACK", "NOPE"},
                       [&] { ++removed; });
  LogCapture log;
  component.Awake();
  EXPECT_EQ(exit.text, "Beenden");
  EXPECT_EQ(back.text, "Zurück");
  EXPECT_EQ(unknown.text, "NOPE not found!");
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(log.Lines().empty());
}

// Three labels against two keys: not even the two complete pairs are written, as a wrong pairing
// could not be noticed. The removal still runs once.
TEST_F(LngTest, UnbalancedLocalizeUiSetsNothingLogsAndRemovesItself) {
  UseLanguage("English");
  FakeLabel a("a"), b("b"), c("c");
  int removed = 0;
  LocalizeUI component("ViewerCanvas", {&a, &b, &c}, {"MNU_EXIT", "MNU_BACK"}, [&] { ++removed; });
  LogCapture log;
  component.Awake();
  // The sum of the counters is zero only if no label was touched.
  EXPECT_EQ(a.calls + b.calls + c.calls, 0);
  EXPECT_EQ(a.text, "a");
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(log.Has("Unbalanced Text and LNG.keys in LocalizeUI for ViewerCanvas"));
  // The table was initialised all the same.
  EXPECT_EQ(LNG::Get("MNU_EXIT", ""), "Exit");
}

TEST_F(LngTest, LocalizeUiMayBeDestroyedByItsRemoval) {
  UseLanguage("English");
  FakeLabel label("-");
  // Declared before it is filled, so that the removal callback can capture it by reference.
  std::unique_ptr<LocalizeUI> component;
  // The callback deletes the component while its Awake() is still running, so Awake must not touch
  // its members after calling it.
  component = std::make_unique<LocalizeUI>("Node", std::vector<TextTarget*>{&label},
                                           std::vector<std::string>{"MNU_HOME"},
                                           [&component] { component.reset(); });
  component->Awake();  // under ASan, any use of the component after its removal fails here
  // Shows that the callback really ran.
  EXPECT_EQ(component, nullptr);
  EXPECT_EQ(label.text, "Home");
}

}  // namespace
}  // namespace sparescope::core
