#pragma once
// Watches the view's pixel size and the full-screen state every frame; after a change it
// recomputes the screen metrics (ScreenInfo::Reset) and sends "ScreenResolutionChanged" (no
// argument, no handler required) to every receiver node, in list order.

#include "screen/MessageTarget.h"

#include "platform/frame/Component.h"

#include <vector>

namespace sparescope::screen {

class ScreenResoltionChanged : public platform::Component {
 public:
  // The screen's nodes to notify; set with the screen's definition.
  ScreenResoltionChanged(MessageServices services, std::vector<platform::NodeId> receiver);

  // Takes the current size, and the full-screen state the "Windowed" setting asks for.
  void Awake() override;
  void Update() override;
  std::string_view Name() const override { return "ScreenResoltionChanged"; }

  std::vector<platform::NodeId> receiver;
  int curWidth = 0;
  int curHeight = 0;
  bool fullscreen = false;

 private:
  MessageServices services;
};

}  // namespace sparescope::screen
