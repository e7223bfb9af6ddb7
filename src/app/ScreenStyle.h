#pragma once
// The look the application's screens share: the palette, and the helpers that make a stretched
// text, a centre-anchored child, a styled button, a timed message's window and an arrow
// selector.

#include "core/LNG.h"
#include "platform/ui/Button.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Label.h"
#include "ui/TimedMessage.h"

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

// A timed message's window in group: rounded, centre-anchored, its text (named for automation)
// and the bar that shows the time left along its bottom. The ui::TimedMessage that runs it is
// the caller's.
struct TimedMessageParts {
  platform::Widget* window = nullptr;
  platform::Label* text = nullptr;
  platform::Widget* bar = nullptr;
};
inline TimedMessageParts AddTimedMessage(platform::Widget& group, const platform::Color& background,
                                         float controlHeight, float fontSize,
                                         std::string automationName) {
  platform::Widget& window = Centred<platform::Widget>(group, "TimedWindow");
  window.SetBackground(background);
  window.SetCornerRadius(0.3f * controlHeight);
  platform::Label& text =
      AddText(window, "TimedText", "", fontSize, WHITE, platform::HorizontalAlign::Center);
  text.SetAutomationName(std::move(automationName));
  platform::Widget& bar = window.Add<platform::Widget>("TimedBar");
  bar.SetLayout(platform::RectLayout::Fixed({0, 0}, {0, 0}, {0, ui::TimedMessage::BAR_HEIGHT}));
  bar.SetBackground(platform::Color(0.45f, 0.72f, 1.0f, 1.0f));
  return {&window, &text, &bar};
}

// An arrow selector in parent: a panel of the given width and one control's height holding the
// previous arrow at its left, the caption between and the next arrow at its right, each arrow
// a square control. The caller places the panel and names the parts.
struct SelectorParts {
  platform::Widget* panel = nullptr;
  platform::Button* previous = nullptr;
  platform::Button* next = nullptr;
  platform::Label* caption = nullptr;
};
inline SelectorParts AddArrowSelector(platform::Widget& parent, std::string panelName,
                                      std::string previousName, std::string nextName,
                                      std::string captionName, std::string caption, float width,
                                      float controlHeight, float fontSize,
                                      const platform::Color& ink,
                                      const platform::ColorTints& tints) {
  const float h = controlHeight;
  platform::Widget& panel = parent.Add<platform::Widget>(std::move(panelName));
  panel.SetLayout(platform::RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {width, h}));
  auto arrow = [&](std::string name, float side, const char* icon) -> platform::Button& {
    platform::Button& button = panel.Add<platform::Button>(std::move(name));
    button.SetLayout(platform::RectLayout::Fixed({side, 0.5f}, {0, 0}, {h, h}));
    button.SetPivot({side, 0.5f});
    button.SetBackground(platform::Color(0, 0, 0, 0));
    button.SetIcon(icon);
    button.SetImageColor(ink);
    button.SetTints(tints);
    return button;
  };
  platform::Button& previous = arrow(std::move(previousName), 0.0f, platform::icons::ARROW_LEFT);
  platform::Button& next = arrow(std::move(nextName), 1.0f, platform::icons::ARROW_RIGHT);
  platform::Label& label = AddText(panel, std::move(captionName), std::move(caption), fontSize, ink,
                                   platform::HorizontalAlign::Center);
  label.SetLayout(platform::RectLayout::Stretch(h, 0, h, 0));
  return {&panel, &previous, &next, &label};
}

}  // namespace sparescope::app
