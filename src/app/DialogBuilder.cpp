/*
 * Turns the description of a dialog into widgets and keeps them placed. Build creates the widgets
 * under the window and hands adapters for the laid-out parts to the layout helper; the parts get
 * their places when the returned DialogLayout is laid out. That takes two steps: the helper sets
 * sizes and positions, then Place moves the buttons and the parts above them through their pivots.
 * Both run again when the screen resolution changes.
 */
#include "app/DialogBuilder.h"

#include "app/ScreenStyle.h"
#include "platform/log/Assert.h"
#include "platform/ui/Icons.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sparescope::app {

using platform::Button;
using platform::Color;
using platform::HorizontalAlign;
using platform::Label;
using platform::RectLayout;
using platform::VerticalAlign;
using platform::Widget;
using screen::LayoutRect;
using screen::LayoutTarget;

DialogContent DialogContent::Message(std::string name, std::string title, std::string text,
                                     DialogButton ok) {
  DialogContent content;
  content.name = std::move(name);
  content.title = std::move(title);
  content.message = std::move(text);
  content.buttons.push_back(std::move(ok));
  return content;
}

// Builds on Message, so the confirming button is already first when the cancelling one is added;
// Build keeps this order.
DialogContent DialogContent::Confirmation(std::string name, std::string title, std::string question,
                                          DialogButton ok, DialogButton cancel) {
  DialogContent content =
      Message(std::move(name), std::move(title), std::move(question), std::move(ok));
  content.buttons.push_back(std::move(cancel));
  return content;
}

DialogContent DialogContent::Input(std::string name, std::string title,
                                   std::vector<DialogButton> buttons) {
  DialogContent content;
  content.name = std::move(name);
  content.title = std::move(title);
  content.input = true;
  content.buttons = std::move(buttons);
  return content;
}

DialogContent DialogContent::Dropdown(std::string name, std::string title,
                                      std::vector<std::string> options, int value,
                                      std::vector<DialogButton> buttons) {
  DialogContent content;
  content.name = std::move(name);
  content.title = std::move(title);
  content.dropdown = std::move(options);
  content.dropdownValue = value;
  content.buttons = std::move(buttons);
  return content;
}

DialogLayout::DialogLayout(std::string name) : helper(std::move(name)) {
  // The handler holds this, so the object must stay at one address. Dialog keeps it behind a
  // unique_ptr, so moving a Dialog leaves it in place.
  receiver.On("ScreenResolutionChanged", [this] { Layout(); });
}

// Place reads the sizes and positions the helper has just set, so the order matters. It writes
// pivots and no positions, so repeated layouts do not add up their shifts.
void DialogLayout::Layout() {
  helper.Layout();
  Place();
}

// Measures from the window's centre with y upwards. Raising a pivot moves a part left or down by
// the change times its size. With h 40 and a window 400 high, bandBottom is 120 and rowBottom
// -180; the examples below use these numbers.
void DialogLayout::Place() {
  const float h = helper.ctlHeight;
  const float windowTop = 0.5f * helper.height;
  const float bandBottom = windowTop - 2.0f * h;  // the title's band
  const float rowBottom = -windowTop + 0.5f * h;
  // The parts between the title and the buttons may reach down to here.
  float floor = rowBottom;

  // The layout sets positions for a centred pivot; the pivots move the parts from there.
  float left = std::numeric_limits<float>::max();
  float right = std::numeric_limits<float>::lowest();
  for (const LayoutTarget* button : helper.rtButtons) {
    if (button) {
      const LayoutRect layout = button->GetLayout();
      left = std::min(left, layout.anchoredPosition.x - 0.5f * layout.sizeDelta.x);
      right = std::max(right, layout.anchoredPosition.x + 0.5f * layout.sizeDelta.x);
    }
  }
  // The layout centres an odd count only.
  const float rowCentre = left <= right ? 0.5f * (left + right) : 0.0f;
  // Two buttons 100 wide at x 0 and 120 reach from -50 to 170, so rowCentre is 60, pivot.x becomes
  // 1.1 and their centres end at -60 and 60. A button 40 high at y -150 gets pivot.y 0.75, which
  // puts its lower edge at -180 and raises floor to -140.
  for (LayoutTarget* button : helper.rtButtons) {
    if (!button) {
      continue;
    }
    LayoutRect layout = button->GetLayout();
    // Both sizes are divisors below, so a button without extent is left alone.
    if (layout.sizeDelta.x <= 0.0f || layout.sizeDelta.y <= 0.0f) {
      continue;
    }
    layout.pivot.x = 0.5f + rowCentre / layout.sizeDelta.x;
    layout.pivot.y = (layout.anchoredPosition.y - rowBottom) / layout.sizeDelta.y;
    button->SetLayout(layout);
    floor = std::max(floor, rowBottom + layout.sizeDelta.y);
  }

  std::vector<LayoutTarget*> block;
  const std::size_t rows = std::min(helper.rtLabel.size(), helper.rtText.size());
  for (std::size_t i = 0; i < rows; ++i) {
    block.push_back(helper.rtLabel[i]);
    block.push_back(helper.rtText[i]);
  }
  for (LayoutTarget* part : {helper.rtMessage, helper.rtDropdown, helper.rtMenu, helper.rtMenu2,
                             helper.rtMenu3, helper.rtMenu4, helper.rtMenu5, helper.rtInput}) {
    block.push_back(part);
  }
  // Starting from opposite extremes leaves blockTop below blockBottom when no part exists, which
  // the test after the loop relies on.
  float blockTop = std::numeric_limits<float>::lowest();
  float blockBottom = std::numeric_limits<float>::max();
  for (const LayoutTarget* part : block) {
    if (part) {
      const LayoutRect layout = part->GetLayout();
      blockTop = std::max(blockTop, layout.anchoredPosition.y + 0.5f * layout.sizeDelta.y);
      blockBottom = std::min(blockBottom, layout.anchoredPosition.y - 0.5f * layout.sizeDelta.y);
    }
  }
  if (blockTop < blockBottom) {
    return;  // only a title and buttons
  }
  // Centres the block unless its top would come closer to the band than half a control height.
  // With floor -140, a block from 100 down to 0 gets centredTop -10 + 50 = 40, so shift is 60. A
  // block 260 high would want 120 and is held at 100.
  const float centredTop = 0.5f * (bandBottom + floor) + 0.5f * (blockTop - blockBottom);
  const float shift = blockTop - std::min(bandBottom - 0.5f * h, centredTop);
  for (LayoutTarget* part : block) {
    if (!part) {
      continue;
    }
    LayoutRect layout = part->GetLayout();
    // The parts take the same shift, so their spacing stays. At shift 60 a part 40 high gets
    // pivot.y 0.5 + 60 / 40 = 2.
    if (layout.sizeDelta.y > 0.0f) {
      layout.pivot.y = 0.5f + shift / layout.sizeDelta.y;
      part->SetLayout(layout);
    }
  }
}

DialogBuilder::DialogBuilder(screen::WidgetTargets& targets, float controlHeight, float fontSize)
    : targets(targets), h(controlHeight), f(fontSize) {}

Dialog DialogBuilder::Build(Widget& window, const DialogContent& content) const {
  SPARESCOPE_ASSERT(content.selectors >= 0 && content.selectors <= 5,
                    "DialogBuilder::Build(): the layout places up to five selectors");
  Dialog dialog;
  dialog.window = &window;
  dialog.layout = std::make_unique<DialogLayout>(content.name);
  screen::DlgLayoutHelper& layout = dialog.layout->Helper();
  window.SetBackground(CARD);
  window.SetCornerRadius(0.3f * h);
  layout.rtWindow = targets.For(window);

  Label& title = Centred<Label>(window, "Title", "<b>" + content.title + "</b>");
  title.SetColor(INK);
  dialog.title = &title;
  layout.rtTitle = targets.For(title);

  for (std::size_t i = 0; i < content.rows.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // The caption's text keeps to the top of its slot, above the field that overlaps the
    // slot's lower half.
    Label& caption = Centred<Label>(window, "Caption" + number, content.rows[i].caption);
    caption.SetColor(MUTED);
    caption.SetAlignment(HorizontalAlign::Left, VerticalAlign::Top);
    Widget& row = Centred<Widget>(window, "Row" + number);
    row.SetBackground(FIELD);
    row.SetCornerRadius(0.15f * h);
    Label& value = AddText(row, "Value", content.rows[i].value, f, INK);
    value.SetLayout(RectLayout::Stretch(0.3f * h, 0, 0.3f * h, 0));
    dialog.rowValues.push_back(&value);
    // Caption and row are added in pairs because Place matches the two lists by index. The value
    // label is a child of the row and moves with it.
    layout.rtLabel.push_back(targets.For(caption));
    layout.rtText.push_back(targets.For(row));
  }

  // Tests whether a message is set, not whether it has characters: an empty text still makes a
  // box.
  if (content.message) {
    Label& message = Centred<Label>(window, "Message", *content.message);
    message.SetColor(INK);
    message.SetAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    message.Style().shrinkToFit = true;
    dialog.message = &message;
    layout.rtMessage = targets.For(message);
  }

  if (content.dropdown) {
    auto& dropdown = Centred<platform::Dropdown>(window, "Dropdown");
    dropdown.SetOptions(*content.dropdown);
    dropdown.SetValue(content.dropdownValue);
    dialog.dropdown = &dropdown;
    layout.rtDropdown = targets.For(dropdown);
    layout.rtDropdownTemplate = targets.ListOf(&dropdown);
    layout.rtDropdownContentItem = targets.ItemOf(&dropdown);
  }

  // Maps a selector's index onto the helper's separate fields: index 2 fills rtMenu3. The clamp
  // keeps the index inside this array.
  screen::LayoutTarget** menus[] = {&layout.rtMenu, &layout.rtMenu2, &layout.rtMenu3,
                                    &layout.rtMenu4, &layout.rtMenu5};
  for (int i = 0; i < std::clamp(content.selectors, 0, 5); ++i) {
    DialogSelector selector;
    Widget& panel = Centred<Widget>(window, "Menu" + std::to_string(i + 1));
    panel.SetBackground(FIELD);
    panel.SetCornerRadius(0.15f * h);
    Button& prev = panel.Add<Button>("Prev");
    prev.SetLayout(RectLayout::Fixed({0, 0.5f}, {0, 0}, {h, h}));
    prev.SetIcon(platform::icons::ARROW_LEFT);
    prev.SetBackground(Color(1, 1, 1, 0));
    prev.SetImageColor(ACCENT);
    Button& next = panel.Add<Button>("Next");
    next.SetLayout(RectLayout::Fixed({1, 0.5f}, {0, 0}, {h, h}));
    next.SetPivot({0.5f, 0.5f});
    next.SetIcon(platform::icons::ARROW_RIGHT);
    next.SetBackground(Color(1, 1, 1, 0));
    next.SetImageColor(ACCENT);
    Label& text = AddText(panel, "Text", "", f, INK, HorizontalAlign::Center);
    text.SetLayout(RectLayout::Stretch(h, 0, h, 0));
    *menus[i] = targets.For(panel);
    dialog.selectors.push_back({&panel, &prev, &next, &text});
  }

  if (content.input) {
    Widget& input = Centred<Widget>(window, "Input");
    auto& field = input.Add<platform::InputField>("InputField");
    field.SetLayout(RectLayout::Stretch());
    Label& placeholder = input.Add<Label>("Placeholder", "");
    placeholder.SetLayout(RectLayout::Stretch());
    dialog.input = &field;
    layout.rtInput = targets.For(input);
    layout.inputPlaceholder = targets.For(placeholder);
    layout.inputText = targets.For(field);
    layout.inputField = targets.For(field);
  }

  for (const DialogButton& spec : content.buttons) {
    Button& button = Centred<Button>(window, spec.name, spec.text);
    StyleButton(button, spec.primary, f, 0.2f * h);
    // An empty onClick gets no handler, since calling an empty std::function throws. The lambda
    // holds a copy, so content may be gone by the time of a click.
    if (spec.onClick) {
      button.SetClickHandler([onClick = spec.onClick](Button&) { onClick(); });
    }
    dialog.buttons.push_back(&button);
    layout.rtButtons.push_back(targets.For(button));
  }
  return dialog;
}

}  // namespace sparescope::app
