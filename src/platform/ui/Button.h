#pragma once
// The push button and the tints that show its state.

#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace sparescope::platform {

// The look of a control in each state, multiplied with its base colour.
struct ColorTints {
  Color normal{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlighted{0.92f, 0.92f, 0.92f, 1.0f};
  Color pressed{0.78f, 0.78f, 0.78f, 1.0f};
  Color selected{0.96f, 0.96f, 0.96f, 1.0f};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;  // seconds from one tint to the next
};

enum class ButtonState { Normal, Highlighted, Pressed, Selected, Disabled };

class Button : public Widget {
 public:
  using ClickHandler = std::function<void(Button&)>;

  explicit Button(std::string name, std::string text = {});

  // The label child "Text" (made on first use; stretched over the button, centred).
  Label& TextLabel();
  void SetText(std::string text);
  // The text of the "Text" child, empty when there is none.
  std::string Text() const;
  // A picture (or icon glyph) drawn inside the button, before the text when both are set.
  void SetImage(std::shared_ptr<UiTexture> texture);
  void SetIcon(std::string glyph);
  const std::string& Icon() const { return icon; }
  const std::shared_ptr<UiTexture>& ImageTexture() const { return image; }
  // The colour of the picture or icon, also tinted.
  void SetImageColor(const Color& color) { imageColor = color; }
  const Color& ImageColor() const { return imageColor; }

  const ColorTints& Tints() const { return tints; }
  void SetTints(const ColorTints& value) { tints = value; }
  ButtonState State() const { return state; }
  // The tint now (fading towards the state's tint) times the colour multiplier.
  Color CurrentTint() const;
  // The background as painted: Background() times CurrentTint().
  Color CurrentColor() const { return Background() * CurrentTint(); }

  // Handlers that stay (the screen's set-up).
  Event<Button&>& OnClick() { return onClick; }
  // The handler set in code: replaces the one set before (null: none).
  void SetClickHandler(ClickHandler handler) { codeHandler = std::move(handler); }
  bool HasClickHandler() const { return static_cast<bool>(codeHandler); }
  // Calls the kept handlers, then the code handler (as a click does when interactable).
  void InvokeClick();

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void Tick(const FrameState& frame) override;
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  ColorTints tints;
  ButtonState state = ButtonState::Normal;
  Color fadeFrom{1.0f, 1.0f, 1.0f, 1.0f};
  Color tint{1.0f, 1.0f, 1.0f, 1.0f};
  float fadeElapsed = 0.0f;
  bool firstTick = true;
  std::shared_ptr<UiTexture> image;
  std::string icon;
  float textInset = 8.0f;  // the text label's default inset, as last applied
  Color imageColor{1.0f, 1.0f, 1.0f, 1.0f};
  Event<Button&> onClick;
  ClickHandler codeHandler;
};

}  // namespace sparescope::platform
