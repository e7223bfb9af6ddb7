#pragma once
// Radio buttons: one choice of several, each a round mark with its label. (A check box with
// its label is the Toggle of Inputs.h.)

#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"

#include <string>
#include <vector>

namespace sparescope::platform {

class RadioGroup;

// One option of a RadioGroup: a click chooses it.
class RadioButton : public Widget {
 public:
  RadioButton(std::string name, std::string text);

  bool IsOn() const;
  Label& TextLabel() { return *label; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  RadioGroup* Group() const;
  Label* label = nullptr;
};

// The options one below the other (or side by side), "Option0", "Option1", ... each
// ItemHeight() high; exactly one is chosen once Value() is set, none before (-1).
class RadioGroup : public Widget {
 public:
  explicit RadioGroup(std::string name);

  // Keeps the value when it is still a valid index, else -1.
  void SetOptions(const std::vector<std::string>& texts);
  std::size_t OptionCount() const { return ChildCount(); }
  int Value() const { return value; }
  // -1 or an option's index; calls OnValueChanged when it changes.
  void SetValue(int index);
  void SetItemHeight(float pixels) { itemHeight = pixels; }
  float ItemHeight() const { return itemHeight; }
  void SetHorizontal(bool value) { horizontal = value; }
  void SetFontSize(float pixels);
  Event<int>& OnValueChanged() { return onValueChanged; }
  float PreferredHeight() const override;

 protected:
  void ArrangeChildren() override;

 private:
  int value = -1;
  float itemHeight = 40.0f;
  float fontSize = 16.0f;
  bool horizontal = false;
  Event<int> onValueChanged;
};

}  // namespace sparescope::platform
