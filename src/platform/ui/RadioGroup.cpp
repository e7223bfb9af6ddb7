/*
 * Shows a list of options of which at most one is chosen. The choice is stored only in the group,
 * as an index; a button finds out whether it is on by comparing its place among the siblings with
 * that index, so two buttons cannot be on at once. A click goes from the button to the group's
 * SetValue, which stores the index and then tells the listeners.
 */
#include "platform/ui/RadioGroup.h"

#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

RadioButton::RadioButton(std::string name, std::string text)
    : Widget(std::move(name), WidgetKind::Toggle) {
  label = &Add<Label>("Label", std::move(text));
  label->Style().ellipsis = true;
  label->Style().richText = false;
}

RadioGroup* RadioButton::Group() const {
  return Parent() ? Parent()->As<RadioGroup>() : nullptr;
}

bool RadioButton::IsOn() const {
  const RadioGroup* group = Group();
  return group && group->Value() == static_cast<int>(SiblingIndex());
}

void RadioButton::PrepareFonts(UiFonts&) {
  // The inset depends on the height: 46 pixels at a height of 40, where the mark painted below
  // ends at 32.
  label->SetLayout(RectLayout::Stretch(Rect().height * 1.15f, 0, 0, 0));
}

void RadioButton::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  // At a height of 40 the radius is 14 and the centre lies 18 from the left edge.
  const float radius = std::round(0.35f * r.height);
  const glm::vec2 centre{r.x + 0.1f * r.height + radius, r.Center().y};
  ImDrawList* draw = context.drawList;
  const ImVec2 at = context.Point(centre);
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  draw->AddCircleFilled(at, radius, context.Packed(theme::FIELD), 32);
  draw->AddCircle(at, radius, context.Packed(IsOn() ? accent : theme::BORDER), 32, 1.5f);
  if (IsOn()) {
    draw->AddCircleFilled(at, 0.55f * radius, context.Packed(accent), 32);
  }
}

void RadioButton::Click(const PointerEvent&) {
  if (RadioGroup* group = Group()) {
    group->SetValue(static_cast<int>(SiblingIndex()));
  }
}

RadioGroup::RadioGroup(std::string name) : Widget(std::move(name)) {}

void RadioGroup::SetOptions(const std::vector<std::string>& texts) {
  RemoveChildren();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto& option = Add<RadioButton>("Option" + std::to_string(i), texts[i]);
    option.TextLabel().SetFontSize(fontSize);
  }
  // With option 2 chosen and two new texts, the choice becomes -1 and listeners are told. An index
  // that still fits stays without a call, even if its text is another one.
  if (value >= static_cast<int>(texts.size())) {
    SetValue(-1);
  }
}

void RadioGroup::SetValue(int index) {
  // The options must exist before the value is set: on an empty group any index ends up as -1.
  if (index < -1 || index >= static_cast<int>(ChildCount())) {
    index = -1;
  }
  if (index != value) {
    value = index;
    onValueChanged.Invoke(value);
  }
}

void RadioGroup::SetFontSize(float pixels) {
  // Remembered for the options that a later SetOptions creates.
  fontSize = pixels;
  for (const auto& child : children) {
    if (auto* option = child->As<RadioButton>()) {
      option->TextLabel().SetFontSize(pixels);
    }
  }
}

float RadioGroup::PreferredHeight() const {
  return horizontal ? itemHeight : itemHeight * static_cast<float>(ChildCount());
}

void RadioGroup::ArrangeChildren() {
  // At least 1, so a group without options does not divide by zero.
  const float count = static_cast<float>(std::max<std::size_t>(1, ChildCount()));
  const float width = horizontal ? Rect().width / count : Rect().width;
  for (std::size_t i = 0; i < ChildCount(); ++i) {
    const auto at = static_cast<float>(i);
    const glm::vec2 position =
        horizontal ? glm::vec2(at * width, 0.0f) : glm::vec2(0.0f, -at * itemHeight);
    children[i]->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, position, {width, itemHeight}));
  }
}

}  // namespace sparescope::platform
