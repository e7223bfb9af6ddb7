/*
 * Runs tables of inputs through PercentEncode and PercentDecode and compares the resulting
 * strings, then checks two single digits with HexDigitValue.
 */
#include "platform/text/PercentEncoding.h"

#include <gtest/gtest.h>

namespace sparescope::platform {
namespace {

TEST(PercentEncoding, EncodesAllButLettersDigitsAndTheKeptPunctuation) {
  struct Case {
    // A std::string, so that the row with an embedded NUL keeps all three bytes; a plain literal
    // would end after the x.
    std::string text;
    const char* kept;
    bool spaceAsPlus;
    const char* encoded;
  } cases[] = {
      {"a b+c", "-_.~", false, "a%20b%2Bc"},        {"a b+c", "*-._", true, "a+b%2Bc"},
      {"ä/ß", "", false, "%C3%A4%2F%C3%9F"},        {"~-._*", "-_.~", false, "~-._%2A"},
      {std::string("x\0y", 3), "", false, "x%00y"}, {"", "", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentEncode(c.text, c.kept, c.spaceAsPlus), c.encoded) << c.text;
  }
}

// In "%%41" the first % has no two hex digits after it, so it stays and the second still decodes,
// giving "%A".
TEST(PercentEncoding, DecodesAndKeepsBrokenEscapes) {
  struct Case {
    const char* text;
    bool plusIsSpace;
    const char* decoded;
  } cases[] = {
      {"a%20b%2Bc", true, "a b+c"}, {"a+b", true, "a b"},    {"a+b", false, "a+b"},
      {"%C3%a4", false, "ä"},       {"100%", false, "100%"}, {"%4", false, "%4"},
      {"%zz%41", false, "%zzA"},    {"%%41", false, "%A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecode(c.text, c.plusIsSpace), c.decoded) << c.text;
  }
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), -1);
}

}  // namespace
}  // namespace sparescope::platform
