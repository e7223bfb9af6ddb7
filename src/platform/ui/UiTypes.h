#pragma once
// Basic values of the UI toolkit: colours, rectangles and the anchored layout of a widget.
//
// Coordinates: pixels with the origin at the BOTTOM left of the view, y up, the same as the
// window layer's Input snapshot, so pointer positions from Input are used as they are. A
// rectangle's (x, y) is its lower-left corner. TopLeftToUi / UiToTopLeft convert from and to
// pixel rows counted from the top (the window system's and the painter's convention).

#include <glm/vec2.hpp>

#include <optional>
#include <string_view>

namespace sparescope::platform {

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}

  // "#RRGGBB" or "#RRGGBBAA" (hex digits in either case); nullopt for anything else.
  static std::optional<Color> FromHex(std::string_view text);
  // A colour name as rich text accepts it (see RichText.h) or a hex form; nullopt otherwise.
  static std::optional<Color> FromName(std::string_view name);
  // Channels multiplied one by one.
  Color operator*(const Color& other) const {
    return {r * other.r, g * other.g, b * other.b, a * other.a};
  }
  bool operator==(const Color&) const = default;
  // Channels clamped to 0..1 and packed as ImGui expects (R in the lowest byte).
  unsigned Packed() const;
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  // The relative luminance of the opaque colour (sRGB channels, 0 black .. 1 white).
  float Luminance() const;
};

// The contrast ratio of two opaque colours, 1 (same) to 21 (black on white): text wants 4.5
// against its background, borders and controls 3.
float ContrastRatio(const Color& a, const Color& b);

// Linear interpolation of every channel, t clamped to 0..1.
Color Lerp(const Color& from, const Color& to, float t);

struct UiRect {
  float x = 0.0f;  // left
  float y = 0.0f;  // bottom
  float width = 0.0f;
  float height = 0.0f;

  float Left() const { return x; }
  float Right() const { return x + width; }
  float Bottom() const { return y; }
  float Top() const { return y + height; }
  glm::vec2 Center() const { return {x + 0.5f * width, y + 0.5f * height}; }
  // Half-open: the left and bottom edges belong to the rectangle, the right and top do not.
  bool Contains(glm::vec2 point) const {
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
  }
  // The overlap of two rectangles (zero size when they do not overlap).
  UiRect Intersect(const UiRect& other) const;
  bool operator==(const UiRect&) const = default;
};

// A point given in pixels counted from the top row (row 0 at the top) to UI coordinates, and
// back, for a view viewHeight pixels high: y' = viewHeight - 1 - y (a pixel index maps to the
// pixel index counted from the bottom).
inline glm::vec2 TopLeftToUi(glm::vec2 point, float viewHeight) {
  return {point.x, viewHeight - 1.0f - point.y};
}
inline glm::vec2 UiToTopLeft(glm::vec2 point, float viewHeight) {
  return {point.x, viewHeight - 1.0f - point.y};
}
// The top edge of a rectangle measured from the top of the view (edges, not pixel indices).
inline float TopFromTop(const UiRect& rect, float viewHeight) {
  return viewHeight - rect.Top();
}

// How a widget's rectangle follows its parent's: anchors are fractions of the parent's
// rectangle (0,0 lower left, 1,1 upper right); pivot is the fraction of the widget's own
// rectangle that anchoredPosition places. With anchorMin == anchorMax the widget has the size
// sizeDelta and its pivot sits anchoredPosition away from the anchor point. With anchors apart
// (stretching), the size is the anchors' span plus sizeDelta, and anchoredPosition moves the
// pivot from the point the pivot takes inside the anchors' span.
struct RectLayout {
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f, 0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  // Fills the parent, optionally with insets (left, bottom, right, top) in pixels.
  static RectLayout Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // A fixed size with anchor and pivot at the same point of parent and child
  // (e.g. (0, 1) = upper left), offset by position.
  static RectLayout Fixed(glm::vec2 anchor, glm::vec2 position, glm::vec2 size);

  // The lower-left and upper-right corners relative to the anchor corners, in pixels.
  glm::vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  glm::vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.0f) - pivot); }
  // Sets the corners relative to the anchor corners; keeps the pivot.
  void SetOffsets(glm::vec2 offsetMin, glm::vec2 offsetMax);

  bool operator==(const RectLayout&) const = default;
};

// The rectangle of a widget with this layout inside parent.
UiRect ComputeRect(const RectLayout& layout, const UiRect& parent);

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

}  // namespace sparescope::platform
