#pragma once
// Saves battery: the frame loop runs at maxFrameRate while the user works or a model is being
// built, and drops to minFrameRate addTime seconds after the last key, button or touch.
// It also measures the frame rate over each updateFrequency seconds.

#include "platform/frame/Component.h"

namespace sparescope::ui {

class CPUSaver : public platform::Component {
 public:
  float updateFrequency = 1.0f;  // seconds
  float addTime = 2.0f;          // seconds of input-free time before idling
  int minFrameRate = 10;
  int maxFrameRate = 60;
  int frames = 0;
  float elapsedTime = 0.0f;
  float frameRate = 0.0f;  // measured frames per second
  double sleepTime = 0.0;  // the time at which idling begins
  bool isIdle = false;

  // The target frame rate becomes maxFrameRate; idling may begin addTime seconds from now.
  void Awake() override;
  void Update() override;
  std::string_view Name() const override { return "CPUSaver"; }

 private:
  double Now() const;
  void Wake(double now);
};

}  // namespace sparescope::ui
