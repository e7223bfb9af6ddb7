/*
 * Checks the small GLB helpers for paths, byte order marks, URL and XML escaping, size texts and
 * whole files, and the placeholder filling of Format. Most tests walk a table of cases and print
 * the input of a failing one. The size tests write the shared GLB::decimalSeparator, so they call
 * GLB::ResetForTests() before other code can see their value. The file tests work below a TempDir.
 */
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Format.h"
#include "core/GLB.h"
#include "support/TempHome.h"

namespace sparescope::core {
namespace {

// The prefix keeps its own trailing slashes and gains one only if it has none, while the postfix
// loses its slashes at both ends. So "a//" + "//b//" gives "a//b", and an empty postfix still
// leaves "a/".
TEST(CombinePath, JoinsWithExactlyOneSlashBetween) {
  struct Case {
    const char* prefix;
    const char* postfix;
    const char* expected;
  } cases[] = {
      {"a", "/b/", "a/b"}, {"a/", "b", "a/b"},
      {"a", "", "a/"},     {"a//", "//b//", "a//b"},
      {"", "b", "/b"},     {"http://host:1/company", "x/data", "http://host:1/company/x/data"},
      {"a", "///", "a/"},  {"a", "b/c", "a/b/c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::CombinePath(c.prefix, c.postfix), c.expected) << c.prefix << " + " << c.postfix;
  }
}

// Three bytes are enough, two are not, and the mark counts only at the very start.
TEST(ContainsBOM, NeedsMoreThanTwoBytesStartingWithTheMark) {
  struct Case {
    std::vector<std::uint8_t> data;
    bool expected;
  } cases[] = {
      {{0xEF, 0xBB, 0xBF}, true},  {{0xEF, 0xBB, 0xBF, '<', 'x'}, true},
      {{0xEF, 0xBB}, false},       {{}, false},
      {{0xEF, 0xBB, 0xBE}, false}, {{'<', 0xEF, 0xBB, 0xBF}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::ContainsBOM(c.data), c.expected) << c.data.size() << " bytes";
  }
  // Text is accepted as well as bytes. Where char is signed, 0xEF is stored as -17, so the
  // comparison has to be made on unsigned values.
  EXPECT_TRUE(GLB::ContainsBOM(std::string("\xEF\xBB\xBF<a/>")));
}

TEST(EscapeURL, PercentEncodesAllButUnreservedBytes) {
  struct Case {
    // A std::string, because the last case holds a zero byte: its length 2 is given explicitly, as
    // a plain C string would end at the zero.
    std::string plain;
    std::string escaped;
  } cases[] = {
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"x=1&y=2/?#%", "x%3D1%26y%3D2%2F%3F%23%25"},
      {"Müller", "M%C3%BCller"},
      {"", ""},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::EscapeURL(c.plain), c.escaped);
    // The way back must restore the same bytes, including "ü", which is escaped as its two UTF-8
    // bytes C3 and BC.
    EXPECT_EQ(GLB::UnEscapeURL(c.escaped), c.plain) << c.escaped;
  }
}

// A percent sign without two hex digits after it is kept, and decoding goes on with the very next
// character. In "%%41" the first sign stays and "%41" still becomes "A".
TEST(UnEscapeURL, DecodesPlusAndEitherCaseAndKeepsBrokenEscapes) {
  struct Case {
    const char* escaped;
    const char* plain;
  } cases[] = {
      {"a+b", "a b"}, {"a%2bb%2Fc", "a+b/c"}, {"M%c3%bcller", "Müller"}, {"100%", "100%"},
      {"%", "%"},     {"%4", "%4"},           {"%zz1", "%zz1"},          {"%4g", "%4g"},
      {"%%41", "%A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::UnEscapeURL(c.escaped), c.plain) << c.escaped;
  }
}

// The ampersand has to be replaced before the others. Done last, it would turn the "&lt;" made
// from "<" into "&amp;lt;".
TEST(EscapeXml, ReplacesInTheGivenOrderAndKeepsApostrophes) {
  struct Case {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"a&b<c", "a&amp;b&lt;c"},
      {"\"x\" > 'y'", "&quot;x&quot; &gt; 'y'"},
      {"&lt;", "&amp;lt;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::EscapeXml(c.plain), c.escaped) << c.plain;
  }
}

// This does not undo EscapeXml for every text: "&lt;" escapes to "&amp;lt;", which comes back as
// "<". Apostrophe and numeric entities are left as they are.
TEST(UnescapeXml, ReplacesInTheGivenOrder) {
  struct Case {
    const char* escaped;
    const char* plain;
  } cases[] = {
      {"", ""},
      {"&amp;lt;", "<"},  // "&amp;" runs first, so its result is unescaped again
      {"&quot;a&quot; &gt; b &lt; c", "\"a\" > b < c"},
      {"&amp;amp;", "&amp;"},
      {"&apos;&#60;", "&apos;&#60;"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::UnescapeXml(c.escaped), c.plain) << c.escaped;
  }
}

// The unit is chosen before rounding, so 1048575 is still below a mega and prints as "1024.00k".
// Negative values stay plain.
TEST(GetMemStr, PlainBelow1024ThenKiloThenMega) {
  struct Case {
    std::int32_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},           {-5, "-5"},         {1023, "1023"},
      {1024, "1.00k"},    {1536, "1.50k"},    {1048575, "1024.00k"},
      {1048576, "1.00m"}, {2000000, "1.91m"}, {2147483647, "2048.00m"},
  };
  // Set explicitly so that the expected texts do not depend on the locale of the machine.
  GLB::decimalSeparator = ".";
  for (const Case& c : cases) {
    EXPECT_EQ(GLB::GetMemStr(c.value), c.expected) << c.value;
  }
  GLB::ResetForTests();
}

TEST(GetMemStr, WritesTheUsersDecimalSeparator) {
  GLB::decimalSeparator = ",";
  EXPECT_EQ(GLB::GetMemStr(1536), "1,50k");
  EXPECT_EQ(GLB::GetMemStr(2000000), "1,91m");
  EXPECT_EQ(GLB::GetMemStr(1023), "1023");
  // Drops the comma set above, so that the cases below take their separator from the environment.
  GLB::ResetForTests();

  // The user's separator comes from the environment's locale, and the program's own stays "C".
  const char* previous = std::getenv("LC_ALL");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  // Afterwards the pointer only tells whether the variable was set.
  const std::string kept = previous ? previous : "";
  struct Case {
    const char* locale;
    const char* separator;
  };
  std::vector<Case> cases = {{"C", "."}, {"xx_NOWHERE.UTF-8", "."}};
  // The std::locale constructor throws for a name that is not installed. The first comma locale
  // found is enough; without one, just the two dot cases run.
  for (const char* comma : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    try {
      (void)std::locale(comma);
      cases.push_back({comma, ","});
      break;
    } catch (const std::exception&) {
      // not installed on this machine
    }
  }
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(GLB::UserDecimalSeparator(), c.separator) << c.locale;
    // There is no reset between cases, so a separator remembered from an earlier case would fail
    // here.
    EXPECT_EQ(GLB::GetMemStr(1536), std::string("1") + c.separator + "50k") << c.locale;
  }
  if (previous) {
    ::setenv("LC_ALL", kept.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST(AllBytes, WriteCreatesFoldersAndReadGivesTheBytesBack) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.Path() / "a" / "b" / "c.bin";
  const std::vector<std::uint8_t> data = {0, 1, 2, 0xFF, 0xEF};
  EXPECT_TRUE(GLB::WriteAllBytes(file, data));
  EXPECT_EQ(GLB::ReadAllBytes(file), data);

  // One byte over the former five shows that writing replaces the file and leaves no old tail.
  const std::vector<std::uint8_t> shorter = {7};
  EXPECT_TRUE(GLB::WriteAllBytes(file, shorter));
  EXPECT_EQ(GLB::ReadAllBytes(file), shorter);
}

TEST(AllBytes, FailuresReachTheCaller) {
  testing::TempDir dir;
  EXPECT_ANY_THROW(GLB::ReadAllBytes(dir.Path() / "missing.bin"));
  const std::vector<std::uint8_t> data = {1};
  // ASSERT, because the check below means nothing unless "file" exists as a plain file.
  ASSERT_TRUE(GLB::WriteAllBytes(dir.Path() / "file", data));
  // A folder cannot be created below a plain file.
  EXPECT_ANY_THROW(GLB::WriteAllBytes(dir.Path() / "file" / "inner.bin", data));
}

// Placeholders may repeat and come in any order, arguments may be numbers or strings, and an
// unused argument is ignored.
TEST(Format, FillsNumberedPlaceholders) {
  EXPECT_EQ(Format("{0}x{1}", 1024, 768), "1024x768");
  EXPECT_EQ(Format("{1}-{0}-{1}", "a", std::string("b")), "b-a-b");
  EXPECT_EQ(Format("{0} items", std::string_view("3")), "3 items");
  EXPECT_EQ(Format("no placeholder", 1), "no placeholder");
}

// Two arguments are passed, so {2} is out of range and stays. Doubled braces stand for one literal
// brace, so "{{0}}" becomes "{0}" and is not filled. The twenty-digit index exceeds 64 bits and
// must not wrap round to a valid one.
TEST(Format, KeepsWhatItCannotFill) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{2} {0}", "{2} a"},
      {"{", "{"},
      {"}", "}"},
      {"{0", "{0"},
      {"{x}", "{x}"},
      {"{}", "{}"},
      {"{{0}} {0}", "{0} a"},
      {"{99999999999999999999}", "{99999999999999999999}"},
      {"{-1}", "{-1}"},
      {"end {0}", "end a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.text, "a", "b"), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace sparescope::core
