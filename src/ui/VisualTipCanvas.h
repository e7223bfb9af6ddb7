#pragma once
// Pictures that fade: VisualTipCanvas draws a ripple that grows from minSize to maxSize and
// fades out within a second, where the user pressed (while alwaysShow) or where the viewer
// asks (ShowTipAt); AnimateAlpha pulses a picture once a second.

#include "platform/frame/Component.h"
#include "platform/ui/Image.h"

#include <glm/vec2.hpp>

namespace sparescope::ui {

class VisualTipCanvas : public platform::Component {
 public:
  // Set with the screen definition: the ripple's rectangle (anchored at the screen's centre)
  // and its picture (often the same widget).
  platform::Widget* rtTip = nullptr;
  platform::Image* imgTip = nullptr;
  float minSize = 64.0f;
  float maxSize = 128.0f;
  float speed = 1.0f;  // per second
  bool alwaysShow = true;
  float elapsedTime = 0.0f;
  glm::vec2 pos{0.0f};  // from the screen's centre, pixels, y up

  // Zero size and position, picture hidden.
  void Start() override;
  void Update() override;
  std::string_view Name() const override { return "VisualTipCanvas"; }

  // Starts a ripple at the screen point p (pixels, origin bottom left).
  void ShowTipAt(glm::vec2 p);
  // Places the ripple at pos, size x size.
  void DrawTip(float size);

 private:
  glm::vec2 ScreenSize() const;
  bool Shown() const;
  void SetShown(bool shown);
  void SetOpacity(float opacity);
};

class AnimateAlpha : public platform::Component {
 public:
  explicit AnimateAlpha(platform::Image* img = nullptr) : img(img) {}

  platform::Image* img = nullptr;
  float t = 0.0f;  // 0 .. 1

  void Update() override;
  std::string_view Name() const override { return "AnimateAlpha"; }
  // Moves t on by seconds and colours the picture (what Update() does with the frame time).
  void Advance(float seconds);
  // The picture's opacity at t.
  static float OpacityAt(float t);
};

}  // namespace sparescope::ui
