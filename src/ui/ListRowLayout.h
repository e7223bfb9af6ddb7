#pragma once
// Small pieces of the viewer: ListRowLayout sizes one row of the part list (visibility toggle,
// hidden mark, attachment mark and select button) in control heights; BasicRotation holds the
// rotation given to a model's root when it is built; SetWireframe takes the wireframe and
// frame-rate display switches when its screen starts.

#include "screen/LayoutTarget.h"

#include "platform/frame/Component.h"

#include <glm/gtc/quaternion.hpp>

namespace sparescope::ui {

class ListRowLayout : public platform::Component {
 public:
  screen::LayoutTarget* rtToggle = nullptr;
  screen::LayoutTarget* rtOverlay = nullptr;
  screen::LayoutTarget* rtAttachment = nullptr;
  screen::LayoutTarget* rtSelect = nullptr;
  screen::LayoutTarget* txt = nullptr;

  void Start() override { Layout(); }
  std::string_view Name() const override { return "ListRowLayout"; }
  // Sizes and places the row's parts from the control height and GLB::listSize.
  void Layout();
};

class BasicRotation {
 public:
  // Process-wide; no rotation at start.
  static inline glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  static void Reset() { rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }
};

class SetWireframe : public platform::Component {
 public:
  bool useWireframe = false;  // set with the screen definition
  bool wireframeMode = false;
  bool showFPS = false;

  // wireframeMode from useWireframe; showFPS when the setting "FPS" is 1.
  void Start() override;
  std::string_view Name() const override { return "SetWireframe"; }
};

}  // namespace sparescope::ui
