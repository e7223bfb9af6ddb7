#include "platform/ui/Inputs.h"

#include "platform/ui/Icons.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

std::string Masked(const std::string& text) {
  // One '*' per UTF-8 character.
  std::string masked;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      masked.push_back('*');
    }
  }
  return masked;
}

}  // namespace

// InputField

InputField::InputField(std::string name) : Widget(std::move(name), WidgetKind::InputField) {
  SetBackground(theme::FIELD);
  SetCornerRadius(5.0f);
}

void InputField::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  fonts.Request(FontStyle::Italic, style.fontSize);
}

void InputField::Paint(PaintContext& context) {
  const UiRect& r = Rect();
  context.FillRect(r, Background(), CornerRadius());
  context.StrokeRect(r, focused ? theme::ACCENT : theme::BORDER, CornerRadius(),
                     focused ? 2.0f : 1.0f);
  if (focused) {
    return;  // the editor draws the text
  }
  const float pad = TextPadding(style);
  const UiRect area = Inset(r, pad, 0, pad, 0);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  if (text.empty()) {
    context.DrawRuns({TextRun{placeholder, false, true, theme::MUTED_TEXT}}, shown, area);
  } else {
    context.DrawRuns(PlainText(password ? Masked(text) : text, style.color), shown, area);
  }
}

void InputField::PointerDown(const PointerEvent& event) {
  event.ui.Focus(this);
}

// Slider

Slider::Slider(std::string name) : Widget(std::move(name), WidgetKind::Slider) {}

void Slider::SetRange(float minimum, float maximum) {
  minValue = std::min(minimum, maximum);
  maxValue = std::max(minimum, maximum);
  SetValue(value);
}

void Slider::SetValue(float newValue) {
  if (!std::isfinite(newValue)) {
    return;
  }
  newValue = std::clamp(newValue, minValue, maxValue);
  if (wholeNumbers) {
    newValue = std::round(newValue);
  }
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

float Slider::NormalizedValue() const {
  return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0.0f;
}

void Slider::SetFromPointer(glm::vec2 position) {
  const UiRect& r = Rect();
  const float radius = 0.4f * r.height;
  const float span = r.width - 2.0f * radius;
  if (span <= 0.0f) {
    return;
  }
  const float t = std::clamp((position.x - r.x - radius) / span, 0.0f, 1.0f);
  SetValue(minValue + t * (maxValue - minValue));
}

void Slider::PointerDown(const PointerEvent& event) {
  SetFromPointer(event.position);
}
void Slider::PointerDrag(const PointerEvent& event) {
  SetFromPointer(event.position);
}

void Slider::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  const float radius = 0.4f * r.height;
  const float trackHeight = std::max(4.0f, std::round(0.16f * r.height));
  const float cy = r.y + 0.5f * r.height;
  const UiRect track{r.x + radius, cy - 0.5f * trackHeight, r.width - 2 * radius, trackHeight};
  const float handleX = track.x + NormalizedValue() * track.width;
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  context.FillRect(track, theme::TRACK, 0.5f * trackHeight);
  context.FillRect({track.x, track.y, handleX - track.x, trackHeight}, accent, 0.5f * trackHeight);
  context.drawList->AddCircleFilled(context.Point({handleX, cy}), radius,
                                    context.Packed(Color(1, 1, 1, 1)), 32);
  context.drawList->AddCircle(context.Point({handleX, cy}), radius - 0.75f, context.Packed(accent),
                              32, 1.5f);
}

// Toggle

Toggle::Toggle(std::string name, std::string text) : Widget(std::move(name), WidgetKind::Toggle) {
  if (!text.empty()) {
    TextLabel().SetText(std::move(text));
  }
}

Label& Toggle::TextLabel() {
  for (const auto& child : children) {
    if (child->Name() == "Label") {
      if (Label* label = child->As<Label>()) {
        return *label;
      }
    }
  }
  Label& label = Add<Label>("Label");
  label.Style().wrap = false;
  return label;
}

void Toggle::SetIsOn(bool value) {
  if (value != on) {
    on = value;
    onValueChanged.Invoke(on);
  }
}

void Toggle::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Icons, 0.5f * Rect().height);
  for (const auto& child : children) {
    if (child->Name() == "Label") {
      child->SetLayout(RectLayout::Stretch(Rect().height * 1.15f, 0, 0, 0));
    }
  }
}

void Toggle::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  const float side = std::round(0.8f * r.height);
  const UiRect box{r.x + 0.1f * r.height, r.y + 0.5f * (r.height - side), side, side};
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  if (on) {
    context.FillRect(box, accent, 0.2f * side);
    context.DrawGlyph(icons::CHECK, 0.62f * side, box.Center(), Color(1, 1, 1, 1));
  } else {
    context.FillRect(box, theme::FIELD, 0.2f * side);
    context.StrokeRect(box, theme::BORDER, 0.2f * side, 1.5f);
  }
}

void Toggle::Click(const PointerEvent&) {
  SetIsOn(!on);
}

}  // namespace sparescope::platform
