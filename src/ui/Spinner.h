#pragma once
// Busy indicators: `spinner` turns its picture clockwise in twelve 30-degree steps per
// revolution (a quarter of the shorter screen side square); Progress turns its picture
// smoothly clockwise.

#include "platform/frame/Component.h"
#include "platform/message/Receiver.h"
#include "platform/ui/Image.h"

namespace sparescope::ui {

class spinner : public platform::Component {
 public:
  platform::Image* rt = nullptr;  // the spinning picture; set with the screen definition
  float animationSpeed = 1.0f;    // revolutions per second
  float zAngle = 0.0f;            // degrees, turned so far (0 .. -360)
  float displayAngle = 0.0f;      // degrees, the step shown

  static constexpr float STEP_DEGREES = 30.0f;

  // Handles "ScreenResolutionChanged" (runs CalcLayout()); attach it to the spinner's node.
  platform::Receiver receiver;

  spinner();
  void Start() override { CalcLayout(); }
  void Update() override;
  std::string_view Name() const override { return "spinner"; }

  // The picture becomes a square of a quarter of the shorter screen side.
  void CalcLayout();
  // Turns by seconds of animation (what Update() does with the frame time).
  void Advance(float seconds);
};

class Progress : public platform::Component {
 public:
  explicit Progress(platform::Image* rectComponent = nullptr) : rectComponent(rectComponent) {}

  platform::Image* rectComponent = nullptr;  // its own picture
  float rotateSpeed = 200.0f;                // degrees per second

  void Update() override;
  std::string_view Name() const override { return "Progress"; }
};

}  // namespace sparescope::ui
