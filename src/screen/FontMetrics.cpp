/*
 * Measures how far right a glyph reaches by reading TrueType files with stb_truetype, and splits
 * UTF-8 text into code points, the unit those measurements take. GlyphMaxX() gets its face through
 * Load(), which reads the file on first use and keeps the result, good or bad, in that face's
 * slot. Later calls therefore touch no file. DecodeUtf8() stands apart and shares no state with
 * the class.
 */
#include "screen/FontMetrics.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <stb_truetype.h>

#include "platform/log/Log.h"

#ifndef SPARESCOPE_SCREEN_FONT_REGULAR
#define SPARESCOPE_SCREEN_FONT_REGULAR ""
#endif
#ifndef SPARESCOPE_SCREEN_FONT_BOLD
#define SPARESCOPE_SCREEN_FONT_BOLD ""
#endif
#ifndef SPARESCOPE_SCREEN_FONT_ITALIC
#define SPARESCOPE_SCREEN_FONT_ITALIC ""
#endif
#ifndef SPARESCOPE_SCREEN_FONT_BOLD_ITALIC
#define SPARESCOPE_SCREEN_FONT_BOLD_ITALIC ""
#endif

namespace sparescope::screen {

using platform::Log;

struct TrueTypeFontMetrics::Face {
  // stb_truetype keeps a pointer into this buffer in info, so the bytes must stay unchanged for as
  // long as info is used.
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  bool loaded = false;
};

TrueTypeFontMetrics::Files TrueTypeFontMetrics::Files::Default() {
  return {SPARESCOPE_SCREEN_FONT_REGULAR, SPARESCOPE_SCREEN_FONT_BOLD,
          SPARESCOPE_SCREEN_FONT_ITALIC, SPARESCOPE_SCREEN_FONT_BOLD_ITALIC};
}

TrueTypeFontMetrics::TrueTypeFontMetrics(Files files) : files(std::move(files)) {}

// Defined here because destroying the unique_ptr slots needs the complete Face type.
TrueTypeFontMetrics::~TrueTypeFontMetrics() = default;

TrueTypeFontMetrics::Face& TrueTypeFontMetrics::Load(FontFace face) {
  auto& slot = faces[static_cast<std::size_t>(face)];
  if (slot) {
    return *slot;
  }
  // The slot is filled before the file is opened, so a failure is remembered too: loaded stays
  // false and the next call returns early.
  slot = std::make_unique<Face>();
  // The order must match the enumerators of FontFace, which index this array.
  const std::filesystem::path* paths[] = {&files.regular, &files.bold, &files.italic,
                                          &files.boldItalic};
  const std::filesystem::path& path = *paths[static_cast<std::size_t>(face)];
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    Log::Warning("Font file missing: \"" + path.string() + "\"");
    return *slot;
  }
  slot->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A TrueType table directory needs at least 12 bytes before stb_truetype looks further.
  const int offset =
      slot->bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(slot->bytes.data(), 0) : -1;
  if (offset < 0 || stbtt_InitFont(&slot->info, slot->bytes.data(), offset) == 0) {
    Log::Warning("Font file unreadable: \"" + path.string() + "\"");
    slot->bytes.clear();
    return *slot;
  }
  slot->loaded = true;
  return *slot;
}

std::optional<int> TrueTypeFontMetrics::GlyphMaxX(const TextFont& font, char32_t codepoint) {
  Face& face = Load(font.face);
  if (!face.loaded || font.size <= 0.0f) {
    return std::nullopt;
  }
  const int glyph = stbtt_FindGlyphIndex(&face.info, static_cast<int>(codepoint));
  // Glyph 0 is the font's missing-glyph entry, so it counts as having no glyph.
  if (glyph == 0) {
    return std::nullopt;
  }
  const float scale = stbtt_ScaleForPixelHeight(&face.info, font.size);
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  // The box is rounded outward to whole pixels: a right edge at 7.2 gives 8. A glyph without an
  // outline, such as a space, gives 0, not nullopt.
  stbtt_GetGlyphBitmapBox(&face.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  return x1;
}

std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
    } else {
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) {
      ++i;
      continue;
    }
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      value = (value << 6) | (next & 0x3F);
    }
    // Smallest value allowed per sequence length, indexed by length. It rejects overlong forms: C0
    // 80 decodes to 0, below 0x80.
    static constexpr char32_t MINIMUM[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || value < MINIMUM[length] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      // Only the lead byte is skipped, so a character right after it survives: C3 41 still yields
      // 0x41.
      ++i;
      continue;
    }
    out.push_back(value);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace sparescope::screen
