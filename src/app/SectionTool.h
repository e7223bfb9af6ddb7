#pragma once
// The viewer's section planes (toolbar "viewer/toolbar/section" opens the panel): a plane
// across the model's x, y and z axes ("viewer/section/x", "/y", "/z", each on or off) and one
// through a face picked in the view ("viewer/section/face": the next click in the view picks
// it; clicked again, off). Each plane moves with its slider ("viewer/section/x-position", ...,
// "viewer/section/face-position") or by dragging its handle in the view
// ("viewer/section/x-handle", ...), flips ("viewer/section/x-flip", ...), and
// "viewer/section/off" turns them all off. The planes cut the view's cameras (the renderer
// caps the cuts) and the orbit camera's picks; a new model starts uncut.

#include "camera/MultiTouchCameraEx.h"
#include "platform/frame/Component.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"
#include "viewer/ModelManager.h"
#include "viewer/SectionPlanes.h"

#include <glm/vec2.hpp>

#include <array>
#include <functional>
#include <string>

namespace sparescope::app {

// A plane's handle in the view: a dot with a stroke along the direction the plane moves in
// on the screen; dragging it reports each step of the pointer, in UI pixels.
class SectionHandle : public platform::Widget {
 public:
  explicit SectionHandle(std::string name) : Widget(std::move(name)) {}

  std::function<void(glm::vec2 from, glm::vec2 to)> onDrag;
  platform::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec2 direction{0.0f};  // unit, UI pixels; zero: the plane faces the eye
  float stroke = 24.0f;       // the stroke's length, pixels

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void Paint(platform::PaintContext& context) override;
  void PointerDown(const platform::PointerEvent& event) override;
  void PointerDrag(const platform::PointerEvent& event) override;

 private:
  glm::vec2 last{0.0f};
};

class SectionTool : public platform::Component {
 public:
  // The panel and the handles go into group (the main view's); view is the main camera the
  // planes cut (the highlight camera copies it); barHeight and fontSize as the toolbar's;
  // hatchPixels the spacing of the caps' hatch lines.
  SectionTool(platform::Scene& scene, platform::Camera& view, camera::MultiTouchCameraEx& camera,
              viewer::ModelManager& manager, platform::Widget& group, float barHeight,
              float fontSize, float hatchPixels);

  std::string_view Name() const override { return "SectionTool"; }
  // Follows the model (a new one resets the planes; an exploded one keeps them in place) and
  // places the handles and sliders.
  void LateUpdate() override;
  void OnDestroy() override;

  void SetOpen(bool open);
  bool Open() const { return open; }
  // An axis plane on or off; the face plane off, or (when off) the next view click picks it.
  void Toggle(viewer::SectionAxis axis);
  void Flip(viewer::SectionAxis axis);
  void SetFraction(viewer::SectionAxis axis, float fraction);
  void AllOff();
  // The next click in the view picks the face plane's face (the click handler the view had
  // comes back after it).
  void StartFacePick();
  bool PickingFace() const { return pickingFace; }
  // Places the face plane on the kept surface under pointer (the camera's pixels), facing the
  // eye; false (and a note in the panel) when nothing is there.
  bool PickFaceAt(glm::vec2 pointer);
  const viewer::SectionPlanes& Planes() const { return planes; }
  const std::string& Hint() const;

 private:
  struct Row {
    platform::Button* toggle = nullptr;
    platform::Slider* slider = nullptr;
    platform::Button* flip = nullptr;
    SectionHandle* handle = nullptr;
  };
  void BuildRow(viewer::SectionAxis axis, float top);
  void FollowModel();
  void Apply();
  void EndFacePick();
  void DragHandle(viewer::SectionAxis axis, glm::vec2 from, glm::vec2 to);

  platform::Scene& scene;
  platform::Camera& view;
  camera::MultiTouchCameraEx& camera;
  viewer::ModelManager& manager;
  float h;
  float fontSize;
  float hatchPixels;
  bool open = false;
  bool pickingFace = false;
  bool syncing = false;
  std::function<void(glm::vec2)> heldViewClick;
  platform::NodeId model = 0;
  viewer::SectionPlanes planes;
  platform::Widget* panel = nullptr;
  platform::Label* hint = nullptr;
  std::array<Row, viewer::SECTION_PLANE_COUNT> rows{};
};

}  // namespace sparescope::app
