/*
 * Does the arithmetic behind the toolkit's basic values: reading, packing, blending and comparing
 * colours, and turning anchored layouts into rectangles. Stretch and Fixed fill in a RectLayout,
 * and ComputeRect resolves it against the parent's rectangle, so a tree is resolved from parent to
 * child. The functions keep no state between calls.
 */
#include "platform/ui/UiTypes.h"

#include "platform/text/PercentEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace sparescope::platform {

namespace {

struct NamedColor {
  std::string_view name;
  unsigned rgb;
};

// The colour names rich text accepts.
constexpr std::array<NamedColor, 22> NAMED_COLORS{{
    {"aqua", 0x00ffff},   {"black", 0x000000},     {"blue", 0x0000ff},    {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},   {"darkblue", 0x0000a0},  {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},    {"magenta", 0xff00ff},
    {"maroon", 0x800000}, {"navy", 0x000080},      {"olive", 0x808000},   {"orange", 0xffa500},
    {"purple", 0x800080}, {"red", 0xff0000},       {"silver", 0xc0c0c0},  {"teal", 0x008080},
    {"white", 0xffffff},  {"yellow", 0xffff00},
}};

}  // namespace

// The length check comes first, so the loop can read digits in pairs without running past the end.
// With seven characters alpha keeps its 1; "#FF800080" gives red 1, green 128/255, blue 0 and
// alpha 128/255.
std::optional<Color> Color::FromHex(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
    return std::nullopt;
  }
  std::array<float, 4> channels{1.0f, 1.0f, 1.0f, 1.0f};
  for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    const int high = HexDigitValue(text[i]);
    const int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    channels[c] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  return Color(channels[0], channels[1], channels[2], channels[3]);
}

// Names match in either case because the table is lower case. An empty name matches nothing and
// gives nullopt.
std::optional<Color> Color::FromName(std::string_view name) {
  if (!name.empty() && name[0] == '#') {
    return FromHex(name);
  }
  std::string lower(name);
  // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
  // outside ASCII can have.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const NamedColor& named : NAMED_COLORS) {
    if (named.name == lower) {
      // Red is in the highest of the three bytes: orange, 0xffa500, splits into 255, 165 and 0.
      return Color(static_cast<float>((named.rgb >> 16) & 0xff) / 255.0f,
                   static_cast<float>((named.rgb >> 8) & 0xff) / 255.0f,
                   static_cast<float>(named.rgb & 0xff) / 255.0f, 1.0f);
    }
  }
  return std::nullopt;
}

// The bytes are made unsigned before shifting, since 255 << 24 does not fit a signed 32-bit int.
// Opaque red packs to 0xff0000ff.
unsigned Color::Packed() const {
  auto byte = [](float v) {
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

Color Lerp(const Color& from, const Color& to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

// Spans 0..10 and 6..20 overlap from 6 with width 4. Rectangles that only touch or lie apart get
// size 0 rather than a negative one.
UiRect UiRect::Intersect(const UiRect& other) const {
  const float left = std::max(x, other.x);
  const float bottom = std::max(y, other.y);
  const float right = std::min(Right(), other.Right());
  const float top = std::min(Top(), other.Top());
  return {left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
}

RectLayout RectLayout::Stretch(float left, float bottom, float right, float top) {
  RectLayout layout;
  layout.anchorMin = {0.0f, 0.0f};
  layout.anchorMax = {1.0f, 1.0f};
  layout.pivot = {0.5f, 0.5f};
  // Right and top are negated because offsets point right and up while insets point inwards. The
  // pivot has to be set before this call, which uses it. Stretch(10, 0, 20, 0) gives sizeDelta.x
  // -30 and anchoredPosition.x -5.
  layout.SetOffsets({left, bottom}, {-right, -top});
  return layout;
}

// For example, anchor (0, 1), position (0, -20) and size (100, 30) in a parent 300 high put the
// top edge at 280 and the bottom at 250.
RectLayout RectLayout::Fixed(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  RectLayout layout;
  layout.anchorMin = anchor;
  layout.anchorMax = anchor;
  layout.pivot = anchor;
  layout.anchoredPosition = position;
  layout.sizeDelta = size;
  return layout;
}

// The inverse of OffsetMin and OffsetMax. The size is set first because the position is worked out
// from it.
void RectLayout::SetOffsets(glm::vec2 offsetMin, glm::vec2 offsetMax) {
  sizeDelta = offsetMax - offsetMin;
  anchoredPosition = offsetMin + sizeDelta * pivot;
}

// Stretch(10, 0, 20, 0) in a parent 200 wide at x 0: the width is 200 - 30 = 170, the pivot sits
// at 100 - 5 = 95, and the left edge at 95 - 85 = 10. The size is not clamped, so insets larger
// than the parent give a negative one.
UiRect ComputeRect(const RectLayout& layout, const UiRect& parent) {
  const glm::vec2 origin{parent.x, parent.y};
  const glm::vec2 parentSize{parent.width, parent.height};
  const glm::vec2 cornerMin = origin + parentSize * layout.anchorMin;
  const glm::vec2 cornerMax = origin + parentSize * layout.anchorMax;
  const glm::vec2 size = (cornerMax - cornerMin) + layout.sizeDelta;
  const glm::vec2 anchorPoint = cornerMin + (cornerMax - cornerMin) * layout.pivot;
  const glm::vec2 lowerLeft = anchorPoint + layout.anchoredPosition - size * layout.pivot;
  return {lowerLeft.x, lowerLeft.y, size.x, size.y};
}

// Channels are made linear before they are weighted, so 0.5 counts as about 0.214. The weights add
// up to 1, which makes white 1. Alpha is ignored.
float Color::Luminance() const {
  const auto linear = [](float channel) {
    const float c = std::clamp(channel, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * linear(r) + 0.7152f * linear(g) + 0.0722f * linear(b);
}

float ContrastRatio(const Color& a, const Color& b) {
  const float la = a.Luminance();
  const float lb = b.Luminance();
  // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
  // black from dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace sparescope::platform
