#pragma once
// Fonts of the UI: one ImGui font per style and pixel size in use, built into one atlas, and
// the layout of (rich) text in those fonts. Internal to the toolkit (it speaks ImGui).
//
// Sizes are rasterized exactly (rounded to whole pixels) the first time they are asked for,
// so text stays crisp at any density; a size asked for in the middle of a frame is drawn
// scaled from the nearest size already built and is built before the next frame.
// Icon code points (U+F000..U+F8FF, the icon font's range) are drawn with the icon font, so
// icons can be mixed into any text.
//
// Characters: the atlas starts with Latin-1 and common punctuation; any other character is
// added when a text holding it is first laid out (texts from servers are not known at start),
// with the 128 code points around it below U+3000 (so a Greek, Cyrillic or Latin Extended word
// brings its whole alphabet in one rebuild) and alone above. The style's font draws it when it
// has it, else the first fallback font that has it (a system font with other scripts); a
// character no font has, or one beyond U+FFFF, is drawn as a hollow box.

#include "platform/ui/RichText.h"
#include "platform/ui/UiTexture.h"

#include <imgui.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::platform {

enum class FontStyle { Regular, Bold, Italic, BoldItalic, Icons };

// Font files; an empty or unreadable file is logged once and replaced (bold, italic and
// bold-italic by regular; regular by ImGui's built-in font; icons by nothing).
struct UiFontFiles {
  std::string regular;
  std::string bold;
  std::string italic;
  std::string boldItalic;
  std::string icons;
  // Fonts for the characters the style's font lacks, tried in order; read when a character
  // beyond the shipped fonts' alphabets is first laid out. Missing files are skipped.
  std::vector<std::string> fallbacks;
  // The system fonts found when the build was configured, and the fallback fonts of the
  // system that exist (CJK and other scripts).
  static UiFontFiles Default();
};

// One piece of a laid-out line: text of one font and colour.
struct TextPiece {
  FontStyle style = FontStyle::Regular;
  Color color;
  std::string text;
  float x = 0.0f;  // from the line's left edge
  float width = 0.0f;
};

struct TextLine {
  std::vector<TextPiece> pieces;
  float width = 0.0f;
};

struct TextBlock {
  std::vector<TextLine> lines;
  float size = 0.0f;        // font size in pixels
  float lineHeight = 0.0f;  // pixels from one baseline to the next
  float Width() const;
  float Height() const { return lineHeight * static_cast<float>(lines.size()); }
};

class UiFonts {
 public:
  static constexpr int MIN_SIZE = 4;
  static constexpr int MAX_SIZE = 256;
  // More sizes than this per style are drawn scaled from the nearest built one.
  static constexpr int MAX_SIZES_PER_STYLE = 24;
  // The largest atlas height (the largest texture the painter uploads). A bigger atlas is
  // built again without horizontal oversampling, then without its largest sizes, which are
  // then drawn scaled from the nearest size kept (logged once each).
  static constexpr int MAX_ATLAS_HEIGHT = 8192;

  explicit UiFonts(UiFontFiles files);
  ~UiFonts();
  UiFonts(const UiFonts&) = delete;
  UiFonts& operator=(const UiFonts&) = delete;

  ImFontAtlas& Atlas() { return *atlas; }
  // The atlas pixels (rebuilt by Rebuild()).
  const std::shared_ptr<UiTexture>& AtlasTexture() const { return texture; }

  // Asks for a style at a size; true when it is new (Rebuild() will add it).
  bool Request(FontStyle style, float size);
  // The font for style nearest to size (draw it at size: ImGui scales).
  ImFont* Get(FontStyle style, float size);
  bool NeedsRebuild() const { return dirty; }
  // Builds the atlas with every size asked for. Only between ImGui frames. The icon font holds
  // the icons laid out so far.
  void Rebuild();
  // The sizes built for a style in the last Rebuild(), ascending.
  std::vector<int> BuiltSizes(FontStyle style) const;

  // Lays runs out at size in pixels, breaking lines at spaces to fit maxWidth (no breaking
  // when maxWidth <= 0, or wrap is false) and at every '\n'. Asks for the fonts it uses.
  TextBlock Layout(const std::vector<TextRun>& runs, float size, float maxWidth, bool wrap);

  // Latin-1 code points and a few punctuation marks (dashes, quotes, ellipsis, euro sign):
  // the characters the atlas holds from the start.
  static const ImWchar* TextRanges();
  // The code point the hollow box is drawn for: every character without a glyph is drawn as
  // it.
  static constexpr ImWchar BOX_CODEPOINT = 0x0001;
  // Adds the characters of text to the atlas's set (Layout does this for what it lays out);
  // true when one is new (Rebuild() will add it).
  bool NoteText(std::string_view text);
  // Whether the last Rebuild() drew codepoint in a text style at size with a glyph of a font
  // (false: it is drawn as the box).
  bool HasGlyph(unsigned codepoint, FontStyle style = FontStyle::Regular, float size = 16.0f);

 private:
  struct FontData {
    std::vector<char> bytes;
    bool loaded = false;
  };
  static int Key(float size);
  void BuildAtlas(int oversample);
  void AddBoxes();
  void PaintBoxes();
  void NoteCodepoint(unsigned codepoint);
  const FontData& DataFor(FontStyle style) const;

  std::unique_ptr<ImFontAtlas> atlas;
  std::shared_ptr<UiTexture> texture;
  std::map<FontStyle, FontData> data;
  std::map<std::pair<FontStyle, int>, ImFont*> built;
  std::map<FontStyle, std::vector<int>> requested;
  std::set<std::pair<FontStyle, int>> dropped;
  std::set<unsigned> iconGlyphs;
  std::vector<ImWchar> iconRanges;
  // Code points the atlas holds (bit per code point up to U+FFFF), and as ranges for ImGui.
  std::vector<bool> covered;
  std::vector<ImWchar> textRanges;
  bool beyondAlphabets = false;  // a character was asked for that needs the fallback fonts
  std::vector<std::string> fallbackFiles;
  std::vector<FontData> fallbacks;             // read on first need
  std::vector<std::pair<ImFont*, int>> boxes;  // font and its box's custom rectangle
  bool dirty = true;
};

}  // namespace sparescope::platform
