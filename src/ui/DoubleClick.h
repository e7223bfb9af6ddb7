#pragma once
// Tells the viewer controller to toggle all elements when the user clicks its UI element twice
// within interval seconds. The controller is the screen's top-level node "/ModelManager",
// looked up once and shared by every DoubleClick; without one nothing is sent.

#include "screen/MessageTarget.h"

#include "platform/frame/Component.h"
#include "platform/ui/Button.h"

namespace sparescope::ui {

class DoubleClick : public platform::Component {
 public:
  // element: the button whose clicks count (null: call OnPointerClick() yourself).
  DoubleClick(screen::MessageServices services, platform::Button* element = nullptr);

  float interval = 0.4f;                            // seconds
  double lastClick = -1.0e9;                        // time of the last single click
  static inline platform::NodeId modelManager = 0;  // shared; 0: not known

  // Finds "/ModelManager" when it is not known yet; listens to the element's clicks.
  void Awake() override;
  void OnDestroy() override;
  std::string_view Name() const override { return "DoubleClick"; }

  // One click of the element, at the frame loop's time now.
  void OnPointerClick();
  void OnPointerClick(double now);

 private:
  screen::MessageServices services;
  std::weak_ptr<platform::Widget> element;
  int handlerId = 0;
};

}  // namespace sparescope::ui
