/*
 * Reads the UI's font files, packs the wanted sizes and characters into one Dear ImGui atlas
 * texture, and lays styled text out into positioned lines. Layout, Request and NoteText record
 * what a text needs and set dirty when something is new; they build nothing themselves. Rebuild
 * turns these records into an atlas, uploads its pixels and clears dirty. Until then Get answers
 * with the nearest size already built, so a text may measure slightly differently after a rebuild.
 * A rebuild clears the atlas, so font pointers from an earlier Get must not be kept across it.
 */
#include "platform/ui/UiFonts.h"

#include "platform/log/Log.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef SPARESCOPE_FONT_REGULAR
#define SPARESCOPE_FONT_REGULAR ""
#endif
#ifndef SPARESCOPE_FONT_BOLD
#define SPARESCOPE_FONT_BOLD ""
#endif
#ifndef SPARESCOPE_FONT_ITALIC
#define SPARESCOPE_FONT_ITALIC ""
#endif
#ifndef SPARESCOPE_FONT_BOLD_ITALIC
#define SPARESCOPE_FONT_BOLD_ITALIC ""
#endif
#ifndef SPARESCOPE_FONT_ICONS
#define SPARESCOPE_FONT_ICONS ""
#endif

namespace sparescope::platform {

namespace {

// Range lists hold pairs of first and last code point, both included, and end with 0.
constexpr ImWchar ICON_RANGES[] = {0xf000, 0xf8ff, 0};
constexpr ImWchar TEXT_RANGES[] = {0x0020, 0x00ff, 0x2010, 0x2027, 0x2030, 0x203a,
                                   0x20ac, 0x20ac, 0x2122, 0x2122, 0};

// Fonts with other scripts that systems ship, tried in this order.
constexpr const char* SYSTEM_FALLBACKS[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/system/fonts/NotoSansCJK-Regular.ttc",
    "/system/fonts/DroidSansFallback.ttf",
};

// Below this, a new character brings the 128 code points around it (alphabets); above it,
// only itself (ideographs, syllables).
constexpr unsigned BLOCK_LIMIT = 0x3000;
constexpr unsigned BLOCK_SIZE = 128;
// The covered table has one flag per code point up to this one, so larger values must be turned
// away before indexing it.
constexpr unsigned MAX_CODEPOINT = 0xffff;

// The characters the shipped fonts cover as whole alphabets (Latin with Extended-A and -B,
// IPA, Greek, Cyrillic, Latin Extended Additional, punctuation and symbols): needing one of
// these does not read the fallback fonts.
bool InShippedAlphabets(unsigned codepoint) {
  return codepoint < 0x0530 || (codepoint >= 0x1d00 && codepoint < 0x2c00);
}

bool IsIcon(unsigned codepoint) {
  return codepoint >= 0xf000 && codepoint <= 0xf8ff;
}

FontStyle StyleOf(const TextRun& run) {
  if (run.bold && run.italic) {
    return FontStyle::BoldItalic;
  }
  if (run.bold) {
    return FontStyle::Bold;
  }
  return run.italic ? FontStyle::Italic : FontStyle::Regular;
}

// Sets ok only when the whole file was read. An empty path, a file that cannot be opened, an empty
// file and a short read all give no bytes and ok false.
std::vector<char> ReadFile(const std::string& path, bool& ok) {
  ok = false;
  std::vector<char> bytes;
  if (path.empty()) {
    return bytes;
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return bytes;
  }
  // One read of the known size: a font of a megabyte read char by char costs milliseconds.
  const std::streamoff size = in.tellg();
  // The stream was opened at its end, so tellg gave the size; a failed tellg gives -1 and lands
  // here too.
  if (size <= 0) {
    return bytes;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) {
    bytes.clear();
    return bytes;
  }
  ok = true;
  return bytes;
}

}  // namespace

// Lists only those system fallbacks that exist now, and does not read them. The error_code form of
// is_regular_file makes a path that cannot be examined count as absent instead of throwing.
UiFontFiles UiFontFiles::Default() {
  UiFontFiles files{SPARESCOPE_FONT_REGULAR,     SPARESCOPE_FONT_BOLD,  SPARESCOPE_FONT_ITALIC,
                    SPARESCOPE_FONT_BOLD_ITALIC, SPARESCOPE_FONT_ICONS, {}};
  for (const char* path : SYSTEM_FALLBACKS) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
      files.fallbacks.emplace_back(path);
    }
  }
  return files;
}

// The widest line, or 0 without lines. Spaces at the end of a line do not count, because Layout
// leaves them out of the pieces.
float TextBlock::Width() const {
  float width = 0.0f;
  for (const TextLine& line : lines) {
    width = std::max(width, line.width);
  }
  return width;
}

const ImWchar* UiFonts::TextRanges() {
  return TEXT_RANGES;
}

// Builds a first atlas at once, so Get has a font to return from the start. The fallback fonts are
// only remembered by path here; Rebuild reads them when a text needs them.
UiFonts::UiFonts(UiFontFiles files)
    : atlas(std::make_unique<ImFontAtlas>()),
      covered(MAX_CODEPOINT + 1, false),
      fallbackFiles(std::move(files.fallbacks)) {
  for (const ImWchar* range = TEXT_RANGES; range[0] != 0; range += 2) {
    for (unsigned c = range[0]; c <= range[1]; ++c) {
      covered[c] = true;
    }
  }
  // The pointers refer to the by-value parameter, which lives until the constructor ends. Every
  // style gets an entry in data, loaded or not, and the later data.at calls rely on that.
  const std::pair<FontStyle, const std::string*> entries[] = {
      {FontStyle::Regular, &files.regular},
      {FontStyle::Bold, &files.bold},
      {FontStyle::Italic, &files.italic},
      {FontStyle::BoldItalic, &files.boldItalic},
      {FontStyle::Icons, &files.icons}};
  for (const auto& [style, path] : entries) {
    FontData& font = data[style];
    font.bytes = ReadFile(*path, font.loaded);
    if (!font.loaded) {
      Log::Warning("UI font missing: \"" + *path + "\"");
    }
  }
  texture = UiTexture::Solid(1, 1, Color(1, 1, 1, 1));
  Request(FontStyle::Regular, 16.0f);
  Rebuild();
}

UiFonts::~UiFonts() = default;

int UiFonts::Key(float size) {
  if (!std::isfinite(size)) {
    return 16;
  }
  return std::clamp(static_cast<int>(std::lround(size)), MIN_SIZE, MAX_SIZE);
}

// A text style whose file is missing borrows the regular font. Icons do not, as the regular font
// would draw the wrong thing for them. The result may still be unloaded, so callers check loaded.
const UiFonts::FontData& UiFonts::DataFor(FontStyle style) const {
  const FontData& own = data.at(style);
  if (own.loaded || style == FontStyle::Icons) {
    return own;
  }
  return data.at(FontStyle::Regular);
}

// Returns true only when the size is newly recorded and a rebuild is needed. A refused size is
// still drawable, since Get picks the nearest one built.
bool UiFonts::Request(FontStyle style, float size) {
  if (style == FontStyle::Icons && !data.at(FontStyle::Icons).loaded) {
    return false;
  }
  const int key = Key(size);
  std::vector<int>& sizes = requested[style];
  // A size dropped for lack of room must stay out: otherwise the next layout would ask for it
  // again and each rebuild would add and drop it anew.
  if (std::find(sizes.begin(), sizes.end(), key) != sizes.end() ||
      dropped.count({style, key}) > 0) {
    return false;
  }
  if (static_cast<int>(sizes.size()) >= MAX_SIZES_PER_STYLE) {
    return false;
  }
  sizes.push_back(key);
  dirty = true;
  return true;
}

// Looks among the sizes built for the style and turns to the regular style only when that style
// has none.
ImFont* UiFonts::Get(FontStyle style, float size) {
  const int key = Key(size);
  ImFont* best = nullptr;
  int bestDistance = 0;
  for (const FontStyle candidate : {style, FontStyle::Regular}) {
    for (const auto& [builtKey, font] : built) {
      if (builtKey.first != candidate) {
        continue;
      }
      // Prefer downscaling a larger size over blowing up a smaller one.
      const int distance =
          builtKey.second >= key ? builtKey.second - key : 2 * (key - builtKey.second) + 1;
      // For key 20, a built 16 scores 2 * 4 + 1 = 9 and a built 28 scores 8, so 28 is taken;
      // against a built 30, which scores 10, the 16 wins.
      if (!best || distance < bestDistance) {
        best = font;
        bestDistance = distance;
      }
    }
    if (best) {
      return best;
    }
  }
  // Reached when no requested size could be built; the atlas then holds ImGui's default font,
  // which is not listed in built.
  return atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
}

// Makes the range lists, reads fallback fonts if needed, builds until the atlas fits, paints the
// boxes and uploads the pixels. ImGui keeps pointers to the range lists until the build is done,
// so they are members and are not changed after BuildAtlas has taken them.
void UiFonts::Rebuild() {
  // Only the icons in use: the icon font's whole range at a few large sizes would not fit.
  iconRanges.clear();
  for (const unsigned codepoint : iconGlyphs) {
    iconRanges.push_back(static_cast<ImWchar>(codepoint));
    iconRanges.push_back(static_cast<ImWchar>(codepoint));
  }
  // Before any icon is in use, one placeholder code point keeps the list from being empty.
  if (iconRanges.empty()) {
    iconRanges = {ICON_RANGES[0], ICON_RANGES[0]};
  }
  iconRanges.push_back(0);
  textRanges.clear();
  // Joins neighbouring covered code points into one pair: 0x20 to 0xff becomes just {0x20, 0xff}.
  // The last element is always the end of the latest pair, so extending a range means overwriting
  // it. Counting starts at 1 because 0 ends the list.
  for (unsigned c = 1; c <= MAX_CODEPOINT; ++c) {
    if (!covered[c]) {
      continue;
    }
    if (!textRanges.empty() && textRanges.back() == c - 1) {
      textRanges.back() = static_cast<ImWchar>(c);
    } else {
      textRanges.push_back(static_cast<ImWchar>(c));
      textRanges.push_back(static_cast<ImWchar>(c));
    }
  }
  textRanges.push_back(0);
  // The number of entries in fallbacks tells how many files were tried. A file that fails gets an
  // entry too, so it is not read again and its warning is logged once.
  if (beyondAlphabets && fallbacks.size() < fallbackFiles.size()) {
    for (std::size_t i = fallbacks.size(); i < fallbackFiles.size(); ++i) {
      FontData& font = fallbacks.emplace_back();
      font.bytes = ReadFile(fallbackFiles[i], font.loaded);
      if (!font.loaded) {
        Log::Warning("UI fallback font missing: \"" + fallbackFiles[i] + "\"");
      }
    }
  }
  // First gives up the doubled horizontal sampling, then whole sizes, one per pass. Each pass
  // removes something or leaves the loop, so it ends.
  int oversample = 2;
  for (;;) {
    BuildAtlas(oversample);
    if (atlas->TexHeight <= MAX_ATLAS_HEIGHT) {
      break;
    }
    if (oversample > 1) {
      oversample = 1;
      continue;
    }
    // Drop the largest size of all (the one that takes most room) and build again.
    std::pair<FontStyle, int> largest{FontStyle::Regular, 0};
    // BuildAtlas has sorted the sizes, so back() is the largest of a style. A style's last size is
    // kept: with Regular {16, 32} and Bold {24}, the 32 goes first and after that nothing more can
    // be dropped.
    for (const auto& [style, sizes] : requested) {
      if (sizes.size() > 1 && sizes.back() > largest.second) {
        largest = {style, sizes.back()};
      }
    }
    if (largest.second == 0) {
      Log::Error("UI font atlas too large: " + std::to_string(atlas->TexHeight) + " rows");
      break;
    }
    Log::Warning("UI font atlas too large: size " + std::to_string(largest.second) +
                 " drawn scaled from the nearest size");
    auto& sizes = requested[largest.first];
    sizes.pop_back();
    dropped.insert(largest);
  }
  // Must come before GetTexDataAsRGBA32, which converts the 8-bit pixels and keeps the result;
  // boxes painted later would be missing from the texture.
  PaintBoxes();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
  if (pixels && width > 0 && height > 0 && height <= MAX_ATLAS_HEIGHT) {
    texture->SetPixels(
        width, height,
        std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * height * 4));
  }
  // ImGui copies this ID into the draw commands for text, so the texture object must outlive the
  // draw lists that use it.
  atlas->SetTexID(static_cast<ImTextureID>(texture.get()));
  dirty = false;
}

// Lists what the current atlas holds, which differs from the requested sizes until the next
// Rebuild.
std::vector<int> UiFonts::BuiltSizes(FontStyle style) const {
  std::vector<int> sizes;
  for (const auto& [key, font] : built) {
    if (key.first == style) {
      sizes.push_back(key.second);
    }
  }
  return sizes;
}

// Starts from an empty atlas each time and adds one font per requested style and size. Sorting the
// sizes here is what lets Rebuild find the largest at the back.
void UiFonts::BuildAtlas(int oversample) {
  atlas->Clear();
  built.clear();
  // With the width fixed, more glyphs make the atlas taller, and the height is what Rebuild
  // checks.
  atlas->TexDesiredWidth = 2048;
  const FontData& regular = DataFor(FontStyle::Regular);
  for (auto& [style, sizes] : requested) {
    std::sort(sizes.begin(), sizes.end());
    const FontData& font = DataFor(style);
    for (const int size : sizes) {
      ImFontConfig config;
      // The bytes belong to this object's vectors; if the atlas owned them it would try to free
      // them itself.
      config.FontDataOwnedByAtlas = false;
      config.OversampleH = oversample;
      config.OversampleV = 1;
      ImFont* added = nullptr;
      if (font.loaded) {
        added = atlas->AddFontFromMemoryTTF(
            const_cast<char*>(font.bytes.data()), static_cast<int>(font.bytes.size()),
            static_cast<float>(size), &config,
            style == FontStyle::Icons ? iconRanges.data() : textRanges.data());
      } else if (!regular.loaded && style != FontStyle::Icons) {
        // Without even the regular font, ImGui's built-in font stands in at the requested size.
        config.SizePixels = static_cast<float>(size);
        added = atlas->AddFontDefault(&config);
      }
      if (!added) {
        continue;
      }
      // Filed under the requested style even when the glyphs come from the regular font, so Get
      // finds a missing bold under Bold.
      built[{style, size}] = added;
      if (style == FontStyle::Icons) {
        continue;
      }
      // Characters the style's font lacks come from the fallback fonts, in their order.
      for (const FontData& fallback : fallbacks) {
        if (!fallback.loaded) {
          continue;
        }
        // Merging adds glyphs to the font added last, so this must directly follow that font.
        // Characters already present are kept, hence the first font that has a character supplies
        // it.
        ImFontConfig merged;
        merged.FontDataOwnedByAtlas = false;
        merged.MergeMode = true;
        merged.OversampleH = oversample;
        merged.OversampleV = 1;
        atlas->AddFontFromMemoryTTF(const_cast<char*>(fallback.bytes.data()),
                                    static_cast<int>(fallback.bytes.size()),
                                    static_cast<float>(size), &merged, textRanges.data());
      }
    }
  }
  if (atlas->Fonts.empty()) {
    atlas->AddFontDefault();
  }
  // The rectangles have to be reserved before Build, which packs them; their pixels exist only
  // afterwards and are filled by PaintBoxes.
  AddBoxes();
  if (!atlas->Build()) {
    Log::Error("UI font atlas could not be built");
  }
}

void UiFonts::AddBoxes() {
  boxes.clear();
  for (const auto& [key, font] : built) {
    if (key.first == FontStyle::Icons) {
      continue;
    }
    // At size 16 the box is 8 wide and 11 tall, starts 2 pixels in and advances by 8 + 3 = 11. The
    // minimum of 3 by 4 leaves a hollow middle even at tiny sizes.
    const float size = static_cast<float>(key.second);
    const int width = std::max(3, static_cast<int>(std::lround(0.5f * size)));
    const int height = std::max(4, static_cast<int>(std::lround(0.68f * size)));
    const float advance = static_cast<float>(width) + std::round(0.2f * size);
    const int id = atlas->AddCustomRectFontGlyph(font, BOX_CODEPOINT, width, height, advance,
                                                 ImVec2(std::round(0.1f * size), 0.0f));
    boxes.emplace_back(font, id);
  }
}

// Needs a finished build: it draws the outlines into the atlas pixels, then makes each box its
// font's fallback glyph.
void UiFonts::PaintBoxes() {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
  if (!pixels) {
    return;
  }
  for (const auto& [font, id] : boxes) {
    const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(id);
    if (!rect || !rect->IsPacked()) {
      continue;
    }
    // The outline thickens with the size: 1 pixel at 16, 2 at 32.
    const int line = std::max(1, static_cast<int>(std::lround(font->FontSize / 16.0f)));
    for (int y = 0; y < rect->Height; ++y) {
      for (int x = 0; x < rect->Width; ++x) {
        const bool edge =
            x < line || y < line || x >= rect->Width - line || y >= rect->Height - line;
        pixels[static_cast<std::size_t>(rect->Y + y) * width + rect->X + x] = edge ? 0xff : 0;
      }
    }
    // The box stands on the baseline, and every character without a glyph is drawn as it.
    auto* glyph = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(BOX_CODEPOINT));
    if (!glyph) {
      continue;
    }
    // The ascent is known only after the build, so AddBoxes left the vertical offset at 0 and it
    // is set here. Y runs down from the top of the line: an ascent of 15 and a height of 11 put
    // the box from 4 to 15.
    const float baseline = std::round(font->Ascent);
    glyph->Y0 = baseline - static_cast<float>(rect->Height);
    glyph->Y1 = baseline;
    // Set before BuildLookupTable, which reads it when it chooses the fallback glyph.
    font->FallbackChar = BOX_CODEPOINT;
    font->BuildLookupTable();
    font->FallbackGlyph = font->FindGlyphNoFallback(BOX_CODEPOINT);
    font->FallbackAdvanceX = glyph->AdvanceX;
    // ImGui measures text from IndexAdvanceX without looking at the glyph, so characters with no
    // glyph need the box's advance there or measured and drawn widths would differ.
    for (int c = 0; c < font->IndexLookup.Size; ++c) {
      if (font->IndexLookup[c] == static_cast<ImWchar>(-1)) {
        font->IndexAdvanceX[c] = glyph->AdvanceX;
      }
    }
  }
}

// Marks a character as wanted in the next atlas. It counts as covered even if no font turns out to
// have it, so an undrawable character causes one rebuild and not one per layout.
void UiFonts::NoteCodepoint(unsigned codepoint) {
  // U+FFFD stands for every character the atlas cannot hold (beyond U+FFFF, malformed
  // UTF-8): it stays out, so they are drawn as the box and not as the font's question mark.
  if (codepoint > MAX_CODEPOINT || covered[codepoint] || IsIcon(codepoint) || codepoint < 0x20 ||
      codepoint == 0xfffd) {
    return;
  }
  if (codepoint < BLOCK_LIMIT) {
    // U+0416 is 1046, and 1046 / 128 * 128 = 1024, so 0x400 to 0x47f are added together and the
    // alphabet's other letters need no further rebuild.
    const unsigned first = codepoint / BLOCK_SIZE * BLOCK_SIZE;
    for (unsigned c = std::max(first, 0x20u); c < first + BLOCK_SIZE; ++c) {
      covered[c] = true;
    }
  } else {
    covered[codepoint] = true;
  }
  // Stays set from then on; it is what makes the next Rebuild read the fallback fonts.
  if (!InShippedAlphabets(codepoint)) {
    beyondAlphabets = true;
  }
  dirty = true;
}

// Returns whether this text brought new characters. The flag is cleared to see just this text's
// effect, then joined with its former value so that an earlier need for a rebuild is not lost.
bool UiFonts::NoteText(std::string_view text) {
  const bool before = dirty;
  dirty = false;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned codepoint = 0;
    // Moves on by at least one byte, so malformed UTF-8 cannot stall the loop.
    p += std::max(1, ImTextCharFromUtf8(&codepoint, p, end));
    NoteCodepoint(codepoint);
  }
  const bool added = dirty;
  dirty = dirty || before;
  return added;
}

// Asks the atlas as it is now: a character noted but not yet rebuilt gives false. Too large values
// are refused before the cast, since a 16-bit ImWchar would turn 0x10041 into the letter at
// 0x0041.
bool UiFonts::HasGlyph(unsigned codepoint, FontStyle style, float size) {
  if (codepoint > MAX_CODEPOINT) {
    return false;
  }
  ImFont* font = Get(style, size);
  if (!font) {
    return false;
  }
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(codepoint));
  return glyph && glyph->Codepoint != BOX_CODEPOINT;
}

// Works in three passes: cut the runs into atoms, measure each atom, then place whole words on
// lines. It also records the sizes, characters and icons it meets, so callers should check for a
// needed rebuild afterwards.
TextBlock UiFonts::Layout(const std::vector<TextRun>& runs, float size, float maxWidth, bool wrap) {
  TextBlock block;
  block.size = size;
  ImFont* regular = Get(FontStyle::Regular, size);
  Request(FontStyle::Regular, size);
  // A font built at 32 and used for size 24 gives 0.75. The line height comes from the regular
  // font whatever the runs' styles, so lines keep an even spacing; Descent is negative, hence the
  // subtraction.
  const float scale = regular ? size / regular->FontSize : 1.0f;
  block.lineHeight = regular ? (regular->Ascent - regular->Descent) * scale : size * 1.17f;
  if (block.lineHeight <= 0.0f) {
    block.lineHeight = size * 1.17f;
  }

  // Atoms: pieces of one font without spaces, spaces, and line breaks.
  struct Atom {
    enum Kind { Word, Space, Break } kind;
    TextPiece piece;
  };
  std::vector<Atom> atoms;
  for (const TextRun& run : runs) {
    const FontStyle runStyle = StyleOf(run);
    const char* p = run.text.data();
    const char* end = p + run.text.size();
    while (p < end) {
      unsigned codepoint = 0;
      const int length = std::max(1, ImTextCharFromUtf8(&codepoint, p, end));
      Atom::Kind kind = Atom::Word;
      FontStyle style = runStyle;
      if (*p == '\n') {
        kind = Atom::Break;
      } else if (*p == ' ' || *p == '\t') {
        kind = Atom::Space;
      } else if (IsIcon(codepoint) && data.at(FontStyle::Icons).loaded) {
        style = FontStyle::Icons;
        // Only an icon's first use asks for a rebuild; later ones find it in the set.
        if (iconGlyphs.insert(codepoint).second) {
          dirty = true;
        }
      } else {
        NoteCodepoint(codepoint);
      }
      // A sequence cut off at the end of the run may claim more bytes than remain, so the length
      // is limited to the text.
      const std::string_view chunk(
          p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(length, end - p)));
      // Neighbours of the same kind, style and colour become one piece. Breaks stay separate, so
      // two newlines in a row leave an empty line between them.
      if (!atoms.empty() && atoms.back().kind == kind && kind != Atom::Break &&
          atoms.back().piece.style == style && atoms.back().piece.color == run.color) {
        atoms.back().piece.text.append(chunk);
      } else {
        Atom atom{kind, {style, run.color, std::string(chunk), 0.0f, 0.0f}};
        atoms.push_back(std::move(atom));
      }
      p += length;
    }
  }
  for (Atom& atom : atoms) {
    if (atom.kind == Atom::Break) {
      continue;
    }
    if (atom.kind == Atom::Space) {
      // A tab becomes a single space, both when measured and when drawn.
      atom.piece.text.assign(atom.piece.text.size(), ' ');
    }
    Request(atom.piece.style, size);
    ImFont* font = Get(atom.piece.style, size);
    if (font) {
      const std::string& t = atom.piece.text;
      atom.piece.width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
    }
  }

  const bool breakLines = wrap && maxWidth > 0.0f;
  // There is always at least one line, so an empty text still has one, of width 0.
  block.lines.emplace_back();
  std::vector<TextPiece> pendingSpaces;
  float pendingWidth = 0.0f;
  std::size_t i = 0;
  while (i < atoms.size()) {
    Atom& atom = atoms[i];
    if (atom.kind == Atom::Break) {
      block.lines.emplace_back();
      pendingSpaces.clear();
      pendingWidth = 0.0f;
      ++i;
      continue;
    }
    if (atom.kind == Atom::Space) {
      // Spaces wait here until a word follows on the same line; a break, a wrap or the end of the
      // text discards them.
      pendingSpaces.push_back(atom.piece);
      pendingWidth += atom.piece.width;
      ++i;
      continue;
    }
    // A word: the atoms up to the next space or break.
    std::size_t wordEnd = i;
    float wordWidth = 0.0f;
    // A word may span several atoms when its style or colour changes midway; summing them keeps it
    // from being split at that change.
    while (wordEnd < atoms.size() && atoms[wordEnd].kind == Atom::Word) {
      wordWidth += atoms[wordEnd].piece.width;
      ++wordEnd;
    }
    TextLine* line = &block.lines.back();
    // With maxWidth 100, a line of 60 and a space of 5, a word of 35 still fits and one of 40
    // starts a new line. A word wider than maxWidth stays whole on its own line and sticks out.
    if (breakLines && !line->pieces.empty() && line->width + pendingWidth + wordWidth > maxWidth) {
      block.lines.emplace_back();
      line = &block.lines.back();
      pendingSpaces.clear();
      pendingWidth = 0.0f;
    }
    // On a line without pieces the waiting spaces are dropped, so each line begins with a word.
    if (!line->pieces.empty()) {
      for (TextPiece& space : pendingSpaces) {
        space.x = line->width;
        line->width += space.width;
        line->pieces.push_back(std::move(space));
      }
    }
    pendingSpaces.clear();
    pendingWidth = 0.0f;
    for (; i < wordEnd; ++i) {
      // The atom's text is moved out, which is fine because its width was already used above and i
      // passes each atom once. The piece's x counts from the start of its line.
      TextPiece piece = std::move(atoms[i].piece);
      piece.x = line->width;
      line->width += piece.width;
      line->pieces.push_back(std::move(piece));
    }
  }
  return block;
}

}  // namespace sparescope::platform
