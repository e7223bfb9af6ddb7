#include "platform/ui/Icons.h"
#include "platform/ui/UiFonts.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace sparescope::platform
