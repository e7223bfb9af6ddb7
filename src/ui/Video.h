#pragma once
// The presentation animation, started and stopped with the key V: in four seconds the model
// explodes to half while the camera moves out, the camera turns once around it (360 degrees
// in two seconds) and moves back in. The UI is hidden while it runs.

#include "screen/MessageTarget.h"

#include "platform/frame/Component.h"
#include "platform/ui/Widget.h"

namespace sparescope::ui {

// What the animation asks of the orbit camera.
class PresentationCamera {
 public:
  virtual ~PresentationCamera() = default;
  virtual void SetCurRotY(float degrees) = 0;
  // Places the camera for its current angles and distance.
  virtual void SetPosition() = 0;
  virtual void SetZoom(float value) = 0;
};

class Video : public platform::Component {
 public:
  explicit Video(screen::MessageServices services) : services(services) {}

  platform::Widget* canvas = nullptr;       // the UI; null: none
  PresentationCamera* camScript = nullptr;  // null: no camera moves
  platform::NodeId modelManager = 0;        // receives "ExplodeModel"; 0: none
  bool isAnimating = false;
  float elapsedTime = 0.0f;

  void Update() override;
  std::string_view Name() const override { return "Video"; }
  // One frame of frameTime seconds, with V pressed or not (what Update() does).
  void Step(bool keyPressed, float frameTime);

 private:
  void ShowUi(bool shown);
  void Place(float rotY);

  screen::MessageServices services;
};

}  // namespace sparescope::ui
