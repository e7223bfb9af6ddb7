#pragma once
// Controls that hold a value the user edits: the text field, the slider and the toggle.

#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"

#include <string>

namespace sparescope::platform {

class InputField : public Widget {
 public:
  explicit InputField(std::string name);

  const std::string& Text() const { return text; }
  // Sets the text without events.
  void SetText(std::string value) { text = std::move(value); }
  const std::string& Placeholder() const { return placeholder; }
  void SetPlaceholder(std::string value) { placeholder = std::move(value); }
  TextStyle& Style() { return style; }
  const TextStyle& Style() const { return style; }
  void SetFontSize(float pixels) { style.fontSize = pixels; }
  // Shows every character as '*'.
  void SetPassword(bool value) { password = value; }
  bool Password() const { return password; }
  // Called with the text after each edit.
  Event<const std::string&>& OnValueChanged() { return onValueChanged; }
  // Called with the text when editing ends (Return, or the focus moves away).
  Event<const std::string&>& OnEndEdit() { return onEndEdit; }
  bool Focused() const { return focused; }

 protected:
  friend class Ui;
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void PointerDown(const PointerEvent& event) override;

 private:
  std::string text;
  std::string placeholder;
  TextStyle style;
  bool password = false;
  bool focused = false;
  bool editActive = false;  // the editor has taken the field in a frame
  bool focusRequest = false;
  int editSession = 0;  // a fresh editor state for each focus
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
};

class Slider : public Widget {
 public:
  explicit Slider(std::string name);

  float Value() const { return value; }
  // Clamped to the range (and rounded with whole numbers); calls OnValueChanged when it
  // changes.
  void SetValue(float newValue);
  float MinValue() const { return minValue; }
  float MaxValue() const { return maxValue; }
  void SetRange(float minimum, float maximum);
  void SetWholeNumbers(bool value) { wholeNumbers = value; }
  // The value as a fraction 0..1 of the range.
  float NormalizedValue() const;
  Event<float>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void Paint(PaintContext& context) override;
  void PointerDown(const PointerEvent& event) override;
  void PointerDrag(const PointerEvent& event) override;

 private:
  void SetFromPointer(glm::vec2 position);
  float value = 0.0f;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Event<float> onValueChanged;
};

class Toggle : public Widget {
 public:
  explicit Toggle(std::string name, std::string text = {});

  bool IsOn() const { return on; }
  // Calls OnValueChanged when the state changes.
  void SetIsOn(bool value);
  // The label child "Label" right of the box.
  Label& TextLabel();
  Event<bool>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  bool on = false;
  Event<bool> onValueChanged;
};

}  // namespace sparescope::platform
