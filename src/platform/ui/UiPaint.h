#pragma once
// What widgets paint with: the ImGui draw list of the frame, the fonts, and the combined
// alpha and interactable flags of the widget being painted. Internal to the toolkit.

#include "platform/ui/Label.h"
#include "platform/ui/UiFonts.h"
#include "platform/ui/Widget.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

class Input;

struct FrameState {
  double deltaTime = 0.0;
  const Input* input = nullptr;     // the frame's input: touches for the views that use them
  const Widget* hovered = nullptr;  // the pointer handler under the pointer
  const Widget* pressed = nullptr;  // the handler a press went to, while held
  const Widget* selected = nullptr;
};

// The default look.
namespace theme {
inline constexpr Color ACCENT{0.16f, 0.43f, 0.86f, 1.0f};
inline constexpr Color TEXT{0.12f, 0.14f, 0.19f, 1.0f};
// Placeholders and disabled text: 4.5:1 on a field.
inline constexpr Color MUTED_TEXT{0.38f, 0.42f, 0.48f, 1.0f};
inline constexpr Color FIELD{1.0f, 1.0f, 1.0f, 1.0f};
// A field's border: 3:1 on white and on the page.
inline constexpr Color BORDER{0.46f, 0.50f, 0.56f, 1.0f};
inline constexpr Color TRACK{0.84f, 0.86f, 0.90f, 1.0f};
inline constexpr Color HOVER_ROW{0.91f, 0.94f, 0.99f, 1.0f};
inline constexpr Color SELECTED_ROW{0.82f, 0.89f, 0.99f, 1.0f};
inline constexpr Color SCROLL_BAR{0.45f, 0.49f, 0.56f, 0.55f};
}  // namespace theme

// The rectangle less the margins (never below zero size).
inline UiRect Inset(const UiRect& rect, float left, float bottom, float right, float top) {
  return {rect.x + left, rect.y + bottom, std::max(0.0f, rect.width - left - right),
          std::max(0.0f, rect.height - bottom - top)};
}

// The space between a field's border and its text.
inline float TextPadding(const TextStyle& style) {
  return std::round(0.45f * style.fontSize);
}

struct PaintContext {
  Ui& ui;
  UiFonts& fonts;
  ImDrawList* drawList = nullptr;
  float viewHeight = 0.0f;
  float alpha = 1.0f;
  bool interactable = true;

  // UI coordinates to ImGui's (origin top left, y down).
  ImVec2 Point(glm::vec2 point) const { return {point.x, viewHeight - point.y}; }
  ImVec2 TopLeft(const UiRect& rect) const { return {rect.x, viewHeight - rect.Top()}; }
  ImVec2 BottomRight(const UiRect& rect) const { return {rect.Right(), viewHeight - rect.y}; }
  unsigned Packed(const Color& color) const { return color.WithAlpha(color.a * alpha).Packed(); }

  void FillRect(const UiRect& rect, const Color& color, float rounding = 0.0f) const;
  void StrokeRect(const UiRect& rect, const Color& color, float rounding, float thickness) const;
  // Lays out and draws runs inside rect with the style's size, wrapping and alignment.
  void DrawRuns(const std::vector<TextRun>& runs, const TextStyle& style, const UiRect& rect) const;
  void DrawBlock(const TextBlock& block, const UiRect& rect, HorizontalAlign horizontal,
                 VerticalAlign vertical) const;
  // An icon glyph (or any text) of size pixels centred at center.
  void DrawGlyph(const std::string& glyph, float size, glm::vec2 center, const Color& color) const;
  // The texture fills rect (rotated by degrees about pivot, a point in UI coordinates).
  void DrawImage(const UiTexture& texture, const UiRect& rect, const Color& color, float degrees,
                 glm::vec2 pivot) const;
};

}  // namespace sparescope::platform
