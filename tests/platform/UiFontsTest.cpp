#include "platform/ui/Icons.h"
#include "platform/ui/UiFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace sparescope::platform {
namespace {

// Many large sizes in every style (a phone's titles and messages, page after page) must not
// outgrow the texture the painter can upload: the texture always holds the atlas the glyphs
// were placed in, or the text comes out scrambled.
TEST(UiFonts, AtlasStaysUploadableWithManyLargeSizes) {
  UiFonts fonts(UiFontFiles::Default());
  const FontStyle styles[] = {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic,
                              FontStyle::BoldItalic};
  const TextRun icon{icons::CUBE, false, false, Color(1, 1, 1, 1)};
  for (int size = 60; size <= 240; size += 30) {
    for (const FontStyle style : styles) {
      fonts.Request(style, static_cast<float>(size));
    }
    fonts.Layout({icon}, static_cast<float>(size), 0.0f, false);
  }
  fonts.Rebuild();
  ImFontAtlas& atlas = fonts.Atlas();
  EXPECT_LE(atlas.TexHeight, UiFonts::MAX_ATLAS_HEIGHT);
  ASSERT_TRUE(fonts.AtlasTexture());
  EXPECT_EQ(fonts.AtlasTexture()->Width(), atlas.TexWidth);
  EXPECT_EQ(fonts.AtlasTexture()->Height(), atlas.TexHeight);
  // The small sizes stay; a dropped size is drawn from the nearest one and not asked for again
  // (which would rebuild the atlas every frame).
  const std::vector<int> regular = fonts.BuiltSizes(FontStyle::Regular);
  ASSERT_FALSE(regular.empty());
  EXPECT_NE(std::find(regular.begin(), regular.end(), 60), regular.end());
  EXPECT_LT(regular.back(), 240);
  EXPECT_FALSE(fonts.Request(FontStyle::Regular, 240.0f));
  EXPECT_NE(fonts.Get(FontStyle::Regular, 240.0f), nullptr);
  fonts.Layout({TextRun{"Größe", false, false, Color(1, 1, 1, 1)}}, 240.0f, 0.0f, false);
  EXPECT_FALSE(fonts.NeedsRebuild());
}

TEST(UiFonts, IconFontHoldsTheIconsInUse) {
  UiFonts fonts(UiFontFiles::Default());
  fonts.Layout({TextRun{icons::CUBE, false, false, Color(1, 1, 1, 1)}}, 30.0f, 0.0f, false);
  fonts.Rebuild();
  ImFont* font = fonts.Get(FontStyle::Icons, 30.0f);
  if (!font) {
    GTEST_SKIP() << "no icon font installed";
  }
  EXPECT_NE(font->FindGlyphNoFallback(0xf1b2), nullptr);  // the cube
  EXPECT_EQ(font->FindGlyphNoFallback(0xf005), nullptr);  // the star, not used yet
  fonts.Layout({TextRun{icons::STAR, false, false, Color(1, 1, 1, 1)}}, 30.0f, 0.0f, false);
  EXPECT_TRUE(fonts.NeedsRebuild());
  fonts.Rebuild();
  EXPECT_NE(fonts.Get(FontStyle::Icons, 30.0f)->FindGlyphNoFallback(0xf005), nullptr);
}

TextRun TextOf(const std::string& text, bool bold = false, bool italic = false) {
  return TextRun{text, bold, italic, Color(1, 1, 1, 1)};
}

UiFontFiles WithoutFallbacks() {
  UiFontFiles files = UiFontFiles::Default();
  files.fallbacks.clear();
  return files;
}

// Characters beyond Latin-1 join the atlas when a text first holds them, with their whole
// alphabet, in every text style; one that no font has is drawn as the box, not as '?'.
TEST(UiFonts, LettersOfEveryAlphabetAreAddedWhenFirstLaidOut) {
  UiFonts fonts(WithoutFallbacks());
  if (fonts.BuiltSizes(FontStyle::Regular).empty() || !fonts.HasGlyph('A')) {
    GTEST_SKIP() << "no text font installed";
  }
  const unsigned letters[] = {0x03a9, 0x2264, 0x0141, 0x0416};  // Ω ≤ Ł Ж
  EXPECT_FALSE(fonts.HasGlyph(0x03a9));
  const std::string text = "\u03a9 \u2264 \u0141 \u0416 \u0378";
  for (const auto& [bold, italic] : {std::pair{false, false}, {true, false}, {false, true}}) {
    fonts.Layout({TextOf(text, bold, italic)}, 30.0f, 0.0f, false);
  }
  EXPECT_TRUE(fonts.NeedsRebuild());
  fonts.Rebuild();
  for (const FontStyle style : {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic}) {
    for (const unsigned letter : letters) {
      EXPECT_TRUE(fonts.HasGlyph(letter, style, 30.0f)) << std::hex << letter;
    }
    // The rest of the alphabet came with them; U+0378 is unassigned, so no font has it.
    EXPECT_TRUE(fonts.HasGlyph(0x03b2, style, 30.0f));  // β
    EXPECT_TRUE(fonts.HasGlyph(0x044f, style, 30.0f));  // я
    EXPECT_FALSE(fonts.HasGlyph(0x0378, style, 30.0f));
    ImFont* font = fonts.Get(style, 30.0f);
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* missing = font->FindGlyph(0x0378);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Codepoint, UiFonts::BOX_CODEPOINT);
    EXPECT_GT(missing->X1 - missing->X0, 5.0f);
    EXPECT_NE(missing, font->FindGlyph('?'));
  }
  // Laid out again, nothing is new.
  fonts.Layout({TextOf(text)}, 30.0f, 0.0f, false);
  EXPECT_FALSE(fonts.NeedsRebuild());
  // Characters beyond U+FFFF have no place in the atlas, and malformed UTF-8 is no character:
  // both are drawn as the box, not as the font's replacement mark.
  fonts.Layout({TextOf("\U0001F600 \xff")}, 30.0f, 0.0f, false);
  fonts.Rebuild();
  EXPECT_FALSE(fonts.HasGlyph(0x1f600, FontStyle::Regular, 30.0f));
  EXPECT_EQ(
      fonts.Get(FontStyle::Regular, 30.0f)->FindGlyph(IM_UNICODE_CODEPOINT_INVALID)->Codepoint,
      UiFonts::BOX_CODEPOINT);
}

// A fallback font supplies what the style's font lacks; it is read only when a character
// beyond the shipped alphabets (here Armenian) is first needed.
TEST(UiFonts, FallbackFontDrawsWhatTheStyleFontLacks) {
  UiFontFiles files = UiFontFiles::Default();
  if (files.regular.empty() || files.icons.empty()) {
    GTEST_SKIP() << "no text or icon font installed";
  }
  const std::string armenian = "\u0531\u0532";  // Ա Բ
  // The icon font stands in for a font without the letters.
  UiFontFiles iconsOnly{files.icons, {}, {}, {}, {}, {}};
  UiFonts without(iconsOnly);
  without.Layout({TextOf(armenian)}, 24.0f, 0.0f, false);
  without.Rebuild();
  EXPECT_FALSE(without.HasGlyph(0x0531, FontStyle::Regular, 24.0f));

  iconsOnly.fallbacks = {"/nonexistent/font.ttf", files.regular};
  UiFonts with(iconsOnly);
  with.Layout({TextOf(armenian)}, 24.0f, 0.0f, false);
  with.Rebuild();
  EXPECT_TRUE(with.HasGlyph(0x0531, FontStyle::Regular, 24.0f));
  EXPECT_TRUE(with.HasGlyph(0x0532, FontStyle::Regular, 24.0f));
  EXPECT_FALSE(with.HasGlyph(0x0378, FontStyle::Regular, 24.0f));
}

}  // namespace
}  // namespace sparescope::platform
