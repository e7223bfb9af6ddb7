#pragma once
// The look the application's screens share: the palette, and the helpers that make a stretched
// text, a centre-anchored child and a styled button.

#include "core/LNG.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace sparescope::app {

inline const platform::Color PAGE{0.945f, 0.953f, 0.968f, 1.0f};
inline const platform::Color CARD{1.0f, 1.0f, 1.0f, 1.0f};
inline const platform::Color INK{0.12f, 0.14f, 0.19f, 1.0f};
// Captions: 4.5:1 on the page and on a card.
inline const platform::Color MUTED{0.36f, 0.40f, 0.46f, 1.0f};
inline const platform::Color ACCENT{0.16f, 0.44f, 0.85f, 1.0f};
inline const platform::Color FIELD{0.93f, 0.94f, 0.96f, 1.0f};
inline const platform::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// The outline of a secondary button: 3:1 on a card and on the page.
inline const platform::Color OUTLINE{0.44f, 0.48f, 0.55f, 1.0f};

// The text of key in the current language; english while the table has no such key.
inline std::string Lng(const char* key, const char* english) {
  return core::LNG::Get(key, english);
}

// A label filling parent.
inline platform::Label& AddText(
    platform::Widget& parent, std::string name, std::string text, float size,
    const platform::Color& color,
    platform::HorizontalAlign horizontal = platform::HorizontalAlign::Left,
    platform::VerticalAlign vertical = platform::VerticalAlign::Middle) {
  platform::Label& label = parent.Add<platform::Label>(std::move(name), std::move(text));
  label.SetLayout(platform::RectLayout::Stretch());
  label.SetFontSize(size);
  label.SetColor(color);
  label.SetAlignment(horizontal, vertical);
  return label;
}

// A centre-anchored child, as the dialog layout expects its elements.
template <class T, class... Args>
T& Centred(platform::Widget& parent, std::string name, Args&&... args) {
  T& child = parent.Add<T>(std::move(name), std::forward<Args>(args)...);
  child.SetLayout(platform::RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  return child;
}

// A primary (filled with the accent) or secondary button.
inline void StyleButton(platform::Button& button, bool primary, float fontSize, float radius) {
  button.SetBackground(primary ? ACCENT : FIELD);
  // The pale fill alone is barely told from a card: the outline shows the button's edge.
  button.SetBorder(primary ? platform::Color(0, 0, 0, 0) : OUTLINE,
                   std::max(1.0f, std::round(0.04f * fontSize)));
  button.SetCornerRadius(radius);
  button.TextLabel().SetFontSize(fontSize);
  button.TextLabel().SetColor(primary ? WHITE : INK);
  button.SetImageColor(primary ? WHITE : INK);
}

}  // namespace sparescope::app
