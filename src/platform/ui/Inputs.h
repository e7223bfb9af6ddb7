#pragma once
// Controls that hold a value the user edits: the text field, the slider and the toggle.

#include "platform/ui/Label.h"
#include "platform/ui/TextEditor.h"
#include "platform/ui/UiPlatform.h"
#include "platform/ui/Widget.h"

#include <string>
#include <vector>

namespace sparescope::platform {

// A one-line text field. A click or tap focuses it and places the caret (a double click
// selects a word, a drag selects); the focused field gets the typed text, the editing keys
// (TextEditor.h) and the input method's composition, shown underlined at the caret, and the
// platform's text input runs while it has the focus. The text is clipped to the field; the
// focused field scrolls it so the caret stays in view.
class InputField : public Widget {
 public:
  explicit InputField(std::string name);

  const std::string& Text() const { return editor.Text(); }
  // Sets the text without events (cut to the length limit); the caret goes to its end.
  void SetText(std::string value) { editor.SetText(std::move(value)); }
  const std::string& Placeholder() const { return placeholder; }
  void SetPlaceholder(std::string value) { placeholder = std::move(value); }
  TextStyle& Style() { return style; }
  const TextStyle& Style() const { return style; }
  void SetFontSize(float pixels) { style.fontSize = pixels; }
  // Shows every character as a dot; the text is never copied or cut out of the field.
  void SetPassword(bool value);
  bool Password() const { return editor.Password(); }
  // The keyboard asked of the platform; Password also makes it a password field, Number
  // also lets only digits be typed (SetFilter changes that).
  void SetKeyboard(KeyboardKind kind);
  KeyboardKind Keyboard() const { return keyboard; }
  // Which characters may be typed or pasted; null: all.
  void SetFilter(TextEditor::Filter filter) { editor.SetFilter(std::move(filter)); }
  // The most characters the text may hold; 0: no limit.
  void SetMaxLength(std::size_t characters) { editor.SetMaxLength(characters); }
  // The caret, the selection and the composition.
  TextEditor& Editor() { return editor; }
  const TextEditor& Editor() const { return editor; }
  // Called with the text after each edit.
  Event<const std::string&>& OnValueChanged() { return onValueChanged; }
  // Called with the text when editing ends (Return, or the focus moves away).
  Event<const std::string&>& OnEndEdit() { return onEndEdit; }
  bool Focused() const { return focused; }
  // What the field shows of its text: the text, or one dot per character of a password.
  std::string ShownText() const;

 protected:
  friend class Ui;
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void PointerDown(const PointerEvent& event) override;
  void PointerDrag(const PointerEvent& event) override;

 private:
  // The x of each character boundary of the text (from the text's start, composition
  // included after the caret), with the byte offset it stands for.
  struct Boundary {
    std::size_t offset;
    float x;
  };
  std::vector<Boundary> Boundaries(UiFonts& fonts) const;
  std::size_t OffsetAt(UiFonts& fonts, float x) const;
  float TextLeft() const;

  TextEditor editor;
  std::string placeholder;
  TextStyle style;
  KeyboardKind keyboard = KeyboardKind::Text;
  bool focused = false;
  float scroll = 0.0f;      // pixels of text scrolled out on the left
  double caretSince = 0.0;  // the caret blinks from the last edit or move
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
