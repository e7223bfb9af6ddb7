/*
 * A clickable widget whose text is a child label named "Text", with an optional picture or icon
 * glyph. Tick() derives the state from the frame's pointer and selection data and fades the tint
 * towards that state's colour. PrepareFonts() lays out the icon and fits the label to the button's
 * height, and Paint() then draws background, border and picture using the same proportions.
 * Click() selects the button before running its handlers.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>

namespace sparescope::platform {

Button::Button(std::string name, std::string text) : Widget(std::move(name), WidgetKind::Button) {
  SetBackground(theme::ACCENT);
  SetCornerRadius(6.0f);
  if (!text.empty()) {
    SetText(std::move(text));
  }
}

Label& Button::TextLabel() {
  for (const auto& child : children) {
    // Name and type must both match; a child named "Text" that is no Label is passed over and a
    // label is added beside it.
    if (child->Name() == "Text") {
      if (Label* label = child->As<Label>()) {
        return *label;
      }
    }
  }
  Label& label = Add<Label>("Text");
  // PrepareFonts() compares against this exact layout to tell whether the label was laid out by
  // someone else, so both must be built from textInset in the same way.
  label.SetLayout(RectLayout::Stretch(textInset, 0, textInset, 0));
  label.SetAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
  label.SetColor(Color(1, 1, 1, 1));
  // A text too wide is drawn smaller, then cut, instead of taking a second line.
  label.Style().fitLine = true;
  return label;
}

void Button::SetText(std::string text) {
  TextLabel().SetText(std::move(text));
}

std::string Button::Text() const {
  for (const auto& child : children) {
    if (child->Name() == "Text") {
      if (const Label* label = dynamic_cast<const Label*>(child.get())) {
        return label->Text();
      }
    }
  }
  // Unlike TextLabel(), reading the text does not create a label; a button without one has empty
  // text.
  return {};
}

void Button::SetImage(std::shared_ptr<UiTexture> texture) {
  image = std::move(texture);
}

void Button::SetIcon(std::string glyph) {
  icon = std::move(glyph);
}

Color Button::CurrentTint() const {
  const float m = tints.colorMultiplier;
  return {tint.r * m, tint.g * m, tint.b * m, tint.a * m};
}

void Button::InvokeClick() {
  // Keeps the button alive while a handler removes it from the tree.
  const auto self = shared_from_this();
  onClick.Invoke(*this);
  if (codeHandler) {
    // Called through a copy, so a handler that replaces or clears codeHandler does not destroy the
    // function it is running in.
    const ClickHandler handler = codeHandler;
    handler(*this);
  }
}

void Button::Tick(const FrameState& frame) {
  // The order of the tests sets the priority. A press counts only while the pointer is still over
  // the button; dragged off, it shows as Selected or Normal. Selected hides Highlighted.
  ButtonState next = ButtonState::Normal;
  if (!EffectiveInteractable()) {
    next = ButtonState::Disabled;
  } else if (frame.pressed == this && frame.hovered == this) {
    next = ButtonState::Pressed;
  } else if (frame.selected == this) {
    next = ButtonState::Selected;
  } else if (frame.hovered == this) {
    next = ButtonState::Highlighted;
  }
  auto tintOf = [this](ButtonState s) {
    switch (s) {
      case ButtonState::Highlighted:
        return tints.highlighted;
      case ButtonState::Pressed:
        return tints.pressed;
      case ButtonState::Selected:
        return tints.selected;
      case ButtonState::Disabled:
        return tints.disabled;
      case ButtonState::Normal:
        break;
    }
    return tints.normal;
  };
  if (firstTick || next != state) {
    // The first tick starts at the target colour, so a new button does not fade in. Later changes
    // start from the tint shown now, so a change in the middle of a fade does not jump.
    fadeFrom = firstTick ? tintOf(next) : tint;
    fadeElapsed = 0.0f;
    state = next;
    firstTick = false;
  }
  fadeElapsed += static_cast<float>(frame.deltaTime);
  const Color target = tintOf(state);
  // A duration of 0 switches at once and avoids the division.
  tint =
      tints.fadeDuration > 0.0f ? Lerp(fadeFrom, target, fadeElapsed / tints.fadeDuration) : target;
}

void Button::PrepareFonts(UiFonts& fonts) {
  if (!icon.empty()) {
    // Laid out, not only sized: the atlas holds only the icons met so far, and one first met
    // while painting would be drawn as another until the next frame.
    fonts.Layout({TextRun{icon, false, false, imageColor}}, 0.55f * Rect().height, 0, false);
  }
  // The text keeps a quarter of the button's height from its ends (unless the screen laid
  // the label out itself), and makes room for the picture left of it.
  const float inset = std::max(4.0f, std::round(0.25f * Rect().height));
  // With a picture, a non-empty text is laid out again on each call, replacing any layout set from
  // outside. For a height of 40 it starts at 36, clear of the picture, and ends 10 before the
  // right edge.
  const bool picture = image || !icon.empty();
  for (const auto& child : children) {
    if (child->Name() != "Text" || !child->As<Label>()) {
      continue;
    }
    Label& label = *child->As<Label>();
    if (picture && !label.Text().empty()) {
      label.SetLayout(RectLayout::Stretch(Rect().height * 0.9f, 0, inset, 0));
      label.SetAlignment(HorizontalAlign::Left, VerticalAlign::Middle);
    } else if (label.Layout() == RectLayout::Stretch(textInset, 0, textInset, 0)) {
      label.SetLayout(RectLayout::Stretch(inset, 0, inset, 0));
    }
  }
  // Stored last, since the comparison above needs the previous inset.
  textInset = inset;
}

void Button::Paint(PaintContext& context) {
  const Color color = CurrentColor();
  const UiRect& r = Rect();
  if (color.a > 0.0f) {
    context.FillRect(r, color, CornerRadius());
  }
  if (Border().a > 0.0f) {
    context.StrokeRect(r, Border() * Color(1, 1, 1, CurrentTint().a), CornerRadius(),
                       BorderWidth());
  }
  const bool withText = !Text().empty();
  const float side = std::min(r.width, r.height);
  // Beside text the picture is centred in a square as wide as the button is high, at the left end;
  // alone it sits in the middle.
  const glm::vec2 center =
      withText ? glm::vec2(r.x + 0.5f * r.height, r.y + 0.5f * r.height) : r.Center();
  const Color pictureColor = imageColor * CurrentTint();
  if (image) {
    // For a 100 by 40 button with text, s is 28 and the image spans 6 to 34 from the left, short
    // of the label's start at 36.
    const float s = 0.7f * side;
    context.DrawImage(*image, {center.x - 0.5f * s, center.y - 0.5f * s, s, s}, pictureColor, 0,
                      center);
  } else if (!icon.empty()) {
    // The size factor has to match the one PrepareFonts() lays the icon out with.
    context.DrawGlyph(icon, 0.55f * r.height, center, pictureColor);
  }
}

void Button::Click(const PointerEvent& event) {
  // Selected first, so a handler can move the selection elsewhere without this call undoing it.
  event.ui.SetSelected(this);
  InvokeClick();
}

}  // namespace sparescope::platform
