#pragma once
// Glyph measurements for text widths, behind a small interface so the UI toolkit can answer
// from the fonts it draws with. TrueTypeFontMetrics reads TrueType files itself (the DejaVu
// Sans family found when the build was configured, unless told otherwise).
//
// The font files are system files, not outside input; a file that is missing or that does
// not parse as a font is logged once and then has no glyphs.

#include "screen/LayoutTarget.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::screen {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  // The right edge (largest x, in whole pixels from the pen position) of the glyph of
  // codepoint in font; std::nullopt when the font has no glyph for it.
  virtual std::optional<int> GlyphMaxX(const TextFont& font, char32_t codepoint) = 0;
};

class TrueTypeFontMetrics final : public FontMetrics {
 public:
  struct Files {
    std::filesystem::path regular;
    std::filesystem::path bold;
    std::filesystem::path italic;
    std::filesystem::path boldItalic;
    // The fonts found when the build was configured.
    static Files Default();
  };

  explicit TrueTypeFontMetrics(Files files = Files::Default());
  ~TrueTypeFontMetrics() override;
  TrueTypeFontMetrics(const TrueTypeFontMetrics&) = delete;
  TrueTypeFontMetrics& operator=(const TrueTypeFontMetrics&) = delete;

  // Sizes are the font's pixel height (ascent to descent), as the UI's painter uses them.
  std::optional<int> GlyphMaxX(const TextFont& font, char32_t codepoint) override;

 private:
  struct Face;
  Face& Load(FontFace face);

  Files files;
  std::array<std::unique_ptr<Face>, 4> faces;
};

// The code points of UTF-8 text; bytes that do not form a valid sequence are skipped.
std::vector<char32_t> DecodeUtf8(std::string_view text);

}  // namespace sparescope::screen
