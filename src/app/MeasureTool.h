#pragma once
// The viewer's measure mode (toolbar "viewer/toolbar/measure"): while it is on, a click on a
// surface picks a point (snapped to a nearby corner or edge midpoint, see viewer/Measure.h) and
// every second point finishes a distance, drawn as a dimension line with its value and kept
// until "viewer/measure/clear". "viewer/measure/size" gives the selected part's box size.
// The last result shows in "viewer/measure/result"; every result is logged as "Measure: ...".

#include "camera/MultiTouchCameraEx.h"
#include "platform/frame/Component.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"
#include "viewer/Measure.h"
#include "viewer/ModelManager.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {

// Draws the measurements over the view: a line between the two points with a tick at each
// end and the value at its middle, and a dot at a first point still waiting. It fills its
// parent and catches no pointer.
class DimensionLines : public platform::Widget {
 public:
  struct Line {
    glm::vec2 from{0.0f};  // UI pixels
    glm::vec2 to{0.0f};
    std::string text;
  };
  explicit DimensionLines(std::string name) : Widget(std::move(name)) {}

  std::vector<Line> lines;
  std::optional<glm::vec2> waiting;
  float fontSize = 16.0f;

 protected:
  bool IsHitTarget() const override { return false; }
  void PrepareFonts(platform::UiFonts& fonts) override;
  void Paint(platform::PaintContext& context) override;
};

class MeasureTool : public platform::Component {
 public:
  // The bar and the lines go into group (the main view's); barHeight and fontSize as the
  // toolbar's.
  MeasureTool(platform::Scene& scene, camera::MultiTouchCameraEx& camera,
              viewer::ModelManager& manager, platform::Widget& group, float barHeight,
              float fontSize, float snapPixels);

  std::string_view Name() const override { return "MeasureTool"; }
  void LateUpdate() override;
  void OnDestroy() override;

  // Turns measure mode on or off; off drops a waiting first point, the results stay.
  void SetOn(bool on);
  bool On() const { return on; }
  // A click in the view at pointer (the camera's pixels): picks a point, or says that the
  // click hit nothing.
  void ClickAt(glm::vec2 pointer);
  // The size of the selected part's box, or a note that nothing is selected.
  void MeasureSelection();
  void Clear();
  const viewer::Measurements& Results() const { return measurements; }
  const std::string& LastResult() const { return result->Text(); }

 private:
  void Show(const std::string& text);

  platform::Scene& scene;
  camera::MultiTouchCameraEx& camera;
  viewer::ModelManager& manager;
  float snapPixels;
  bool on = false;
  viewer::Measurements measurements;
  platform::Widget* bar = nullptr;
  platform::Label* result = nullptr;
  DimensionLines* lines = nullptr;
};

}  // namespace sparescope::app
