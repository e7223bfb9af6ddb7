/*
 * Builds the section panel and the handles in the view, and turns clicks, slider moves and drags
 * into changes of one shared set of planes. Changes made through the controls end in Apply, which
 * copies the planes to the picking camera and the drawing camera and updates the controls from
 * them. LateUpdate follows the shown model and puts the handles where the planes appear on the
 * screen. A face pick borrows the camera's click handler until a face is hit or the pick is given
 * up. The syncing flag keeps values written to the sliders from coming back as user input.
 */
#include "app/SectionTool.h"

#include "app/ScreenStyle.h"
#include "platform/spatial/Physics.h"
#include "platform/ui/Icons.h"
#include "platform/ui/UiPaint.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace sparescope::app {

namespace {

using platform::Button;
using platform::Color;
using platform::RectLayout;
using viewer::SectionAxis;

const Color PANEL{0.13f, 0.17f, 0.24f, 0.96f};
const Color PANEL_TEXT{0.93f, 0.95f, 0.98f, 1.0f};
const Color OFF_BUTTON{1.0f, 1.0f, 1.0f, 0.12f};
const Color ON_BUTTON{0.95f, 0.45f, 0.05f, 1.0f};
const Color RING{1.0f, 1.0f, 1.0f, 1.0f};

struct AxisLook {
  const char* key;
  const char* caption;
  const char* automation;  // "viewer/section/" + this, and its "-position", "-flip", "-handle"
  Color handle;
};

// The enum value picks the entry in rows and, in the constructor, the row's place down the panel,
// so the values must stay below SECTION_PLANE_COUNT.
constexpr std::size_t RowIndex(SectionAxis axis) {
  return static_cast<std::size_t>(axis);
}

AxisLook Look(SectionAxis axis) {
  switch (axis) {
    case SectionAxis::X:
      return {"GUI_SECTION_X", "X", "x", Color(0.86f, 0.20f, 0.18f, 1.0f)};
    case SectionAxis::Y:
      return {"GUI_SECTION_Y", "Y", "y", Color(0.20f, 0.70f, 0.25f, 1.0f)};
    case SectionAxis::Z:
      return {"GUI_SECTION_Z", "Z", "z", Color(0.20f, 0.42f, 0.90f, 1.0f)};
    case SectionAxis::Face:
      break;
  }
  return {"GUI_SECTION_FACE", "Face", "face", Color(0.95f, 0.45f, 0.05f, 1.0f)};
}

}  // namespace

void SectionHandle::Paint(platform::PaintContext& context) {
  const platform::UiRect& r = Rect();
  const glm::vec2 centre(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  const float radius = 0.5f * std::min(r.width, r.height);
  if (direction != glm::vec2(0.0f)) {
    // The line is drawn first so that the dot covers its middle. It runs stroke pixels to each
    // side of the centre: with h = 40 the constructor gives a 24 pixel box and a stroke of 32, so
    // the radius is 12 and 20 pixels of line show on either side.
    context.drawList->AddLine(context.Point(centre - direction * stroke),
                              context.Point(centre + direction * stroke), context.Packed(color),
                              3.0f);
  }
  context.drawList->AddCircleFilled(context.Point(centre), radius, context.Packed(color), 24);
  // The ring is 2 pixels wide and centred 1 pixel inside the edge, so it ends flush with the dot.
  context.drawList->AddCircle(context.Point(centre), radius - 1.0f, context.Packed(RING), 24, 2.0f);
}

void SectionHandle::PointerDown(const platform::PointerEvent& event) {
  last = event.position;
}

void SectionHandle::PointerDrag(const platform::PointerEvent& event) {
  // Each step starts where the previous one ended, so the steps add up to the whole drag; onDrag
  // must get the old position before last is overwritten.
  if (onDrag) {
    onDrag(last, event.position);
  }
  last = event.position;
}

SectionTool::SectionTool(platform::Scene& scene, platform::Camera& view,
                         camera::MultiTouchCameraEx& camera, viewer::ModelManager& manager,
                         platform::Widget& group, float barHeight, float fontSize,
                         float hatchPixels)
    : scene(scene),
      view(view),
      camera(camera),
      manager(manager),
      h(barHeight),
      fontSize(fontSize),
      hatchPixels(hatchPixels) {
  // Apply reaches the widgets through rows, so the handles, the panel and its rows must all exist
  // before the call at the end.
  for (const SectionAxis axis : viewer::SECTION_AXES) {
    SectionHandle& handle =
        group.Add<SectionHandle>(std::string("SectionHandle") + Look(axis).caption);
    handle.SetLayout(RectLayout::Fixed({0.0f, 0.0f}, {0.0f, 0.0f}, {0.6f * h, 0.6f * h}));
    handle.SetPivot({0.5f, 0.5f});
    handle.color = Look(axis).handle;
    handle.stroke = 0.8f * h;
    handle.SetAutomationName(std::string("viewer/section/") + Look(axis).automation + "-handle");
    handle.SetVisible(false);
    handle.onDrag = [this, axis](glm::vec2 from, glm::vec2 to) { DragHandle(axis, from, to); };
    rows[RowIndex(axis)].handle = &handle;
  }

  // With h = 40 a row is 36 high and pad is 8. Index 1 starts at 8 + 44 = 52 below the panel's
  // top, the line with the off button at 8 + 4 * 44 = 184, and the panel is 5 * 36 + 7 * 8 = 236
  // high. Another plane would need both the height and bottom changed.
  const float row = 0.9f * h;
  const float pad = 0.2f * h;
  panel = &group.Add<platform::Widget>("SectionPanel");
  panel->SetLayout(
      RectLayout::Fixed({1.0f, 1.0f}, {-0.3f * h, -1.3f * h}, {9.0f * h, 5.0f * row + 7.0f * pad}));
  panel->SetPivot({1.0f, 1.0f});
  panel->SetBackground(PANEL);
  panel->SetCornerRadius(0.15f * h);
  panel->SetVisible(false);
  for (const SectionAxis axis : viewer::SECTION_AXES) {
    BuildRow(axis, pad + static_cast<float>(RowIndex(axis)) * (row + pad));
  }
  const float bottom = pad + 4.0f * (row + pad);
  Button& off = panel->Add<Button>("AllOff", Lng("GUI_SECTION_OFF", "All off"));
  off.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {pad, -bottom}, {2.6f * h, row}));
  off.SetPivot({0.0f, 1.0f});
  off.SetBackground(OFF_BUTTON);
  off.SetCornerRadius(0.1f * h);
  off.TextLabel().SetColor(PANEL_TEXT);
  off.TextLabel().SetFontSize(fontSize);
  off.SetAutomationName("viewer/section/off");
  off.SetClickHandler([this](Button&) { AllOff(); });
  platform::Widget& hintSlot = panel->Add<platform::Widget>("HintSlot");
  hintSlot.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {2.6f * h + 2.0f * pad, -bottom},
                                       {6.0f * h - 2.0f * pad, row}));
  hintSlot.SetPivot({0.0f, 1.0f});
  hint = &AddText(hintSlot, "Hint", "", 0.85f * fontSize, PANEL_TEXT);
  hint->Style().wrap = false;
  hint->SetAutomationName("viewer/section/hint");
  Apply();
}

void SectionTool::BuildRow(SectionAxis axis, float top) {
  const AxisLook look = Look(axis);
  const std::string automation = std::string("viewer/section/") + look.automation;
  const float row = 0.9f * h;
  const float pad = 0.2f * h;
  Row& parts = rows[RowIndex(axis)];

  Button& toggle =
      panel->Add<Button>(std::string("Section") + look.caption, Lng(look.key, look.caption));
  toggle.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {pad, -top}, {1.8f * h, row}));
  toggle.SetPivot({0.0f, 1.0f});
  toggle.SetCornerRadius(0.1f * h);
  toggle.TextLabel().SetColor(PANEL_TEXT);
  toggle.TextLabel().SetFontSize(fontSize);
  toggle.SetAutomationName(automation);
  toggle.SetClickHandler([this, axis](Button&) { Toggle(axis); });
  parts.toggle = &toggle;

  platform::Slider& slider =
      panel->Add<platform::Slider>(std::string("Section") + look.caption + "Position");
  // The slider fills the space between the toggle and the flip button: with h = 40 it starts at 88
  // and is 220 wide, so it ends at 308, one pad before the flip button at 316.
  slider.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {1.8f * h + 2.0f * pad, -top},
                                     {9.0f * h - 2.7f * h - 4.0f * pad, row}));
  slider.SetPivot({0.0f, 1.0f});
  slider.SetRange(0.0f, 1.0f);
  slider.SetAutomationName(automation + "-position");
  slider.OnValueChanged().Add([this, axis](float value) {
    // Apply and LateUpdate write slider values with syncing set; without this test such a write
    // could re-enter Apply through SetFraction.
    if (!syncing) {
      SetFraction(axis, value);
    }
  });
  parts.slider = &slider;

  Button& flip = panel->Add<Button>(std::string("Section") + look.caption + "Flip");
  flip.SetLayout(RectLayout::Fixed({1.0f, 1.0f}, {-pad, -top}, {0.9f * h, row}));
  flip.SetPivot({1.0f, 1.0f});
  flip.SetIcon(platform::icons::EXCHANGE);
  flip.SetImageColor(PANEL_TEXT);
  flip.SetBackground(OFF_BUTTON);
  flip.SetCornerRadius(0.1f * h);
  flip.SetTooltip(Lng("GUI_SECTION_FLIP", "Flip: keep the other side"));
  flip.SetAutomationName(automation + "-flip");
  flip.SetClickHandler([this, axis](Button&) { Flip(axis); });
  parts.flip = &flip;
}

void SectionTool::OnDestroy() {
  // A waiting pick has left a handler in the camera that points to this object, so the earlier one
  // goes back. Both cameras' planes are cleared too, or the cut would outlast the tool.
  if (pickingFace) {
    camera.onViewClick = heldViewClick;
  }
  camera.clipPlanes.clear();
  view.clipPlaneCount = 0;
}

void SectionTool::SetOpen(bool value) {
  open = value;
  panel->SetVisible(open);
  // Closing cancels a waiting pick but leaves the planes alone, so the model stays cut.
  if (!open && pickingFace) {
    EndFacePick();
  }
  if (open) {
    FollowModel();
  }
  Apply();
}

void SectionTool::Toggle(SectionAxis axis) {
  FollowModel();
  if (axis == SectionAxis::Face) {
    if (pickingFace) {
      EndFacePick();
    } else if (planes.Plane(axis).on) {
      planes.SetOn(axis, false);
    } else {
      StartFacePick();
    }
  } else {
    planes.SetOn(axis, !planes.Plane(axis).on);
  }
  Apply();
}

void SectionTool::Flip(SectionAxis axis) {
  planes.Flip(axis);
  Apply();
}

void SectionTool::SetFraction(SectionAxis axis, float fraction) {
  FollowModel();
  planes.SetFraction(axis, fraction);
  Apply();
}

void SectionTool::AllOff() {
  if (pickingFace) {
    EndFacePick();
  }
  planes.AllOff();
  Apply();
}

void SectionTool::StartFacePick() {
  // A second call must stop here: it would store this tool's own handler in heldViewClick, and the
  // view's earlier one would be lost.
  if (pickingFace) {
    return;
  }
  pickingFace = true;
  heldViewClick = camera.onViewClick;
  camera.onViewClick = [this](glm::vec2 pointer) { PickFaceAt(pointer); };
  hint->SetText(Lng("GUI_SECTION_PICK", "Click a face to cut through"));
}

void SectionTool::EndFacePick() {
  pickingFace = false;
  camera.onViewClick = heldViewClick;
  heldViewClick = nullptr;
  hint->SetText("");
}

bool SectionTool::PickFaceAt(glm::vec2 pointer) {
  FollowModel();
  const platform::Ray ray = camera.ScreenPointToRay(pointer);
  const auto hit = platform::Physics::RaycastKept(scene, ray, camera.clipPlanes);
  // A miss leaves the borrowed handler in place, so during a pick the next click tries again.
  if (!hit) {
    hint->SetText(Lng("GUI_SECTION_MISS", "No surface there"));
    return false;
  }
  // The side the eye is on goes: the normal is turned towards the eye.
  const glm::vec3 normal = glm::dot(hit->normal, ray.direction) > 0.0f ? -hit->normal : hit->normal;
  // This method can be called with no pick under way. heldViewClick is then empty, and an
  // unguarded EndFacePick would replace the view's click handler with nothing.
  if (pickingFace) {
    EndFacePick();
  }
  planes.PlaceOnFace(hit->point, normal);
  Apply();
  return true;
}

const std::string& SectionTool::Hint() const {
  return hint->Text();
}

void SectionTool::FollowModel() {
  const platform::NodeId shown = manager.instancedId;
  const platform::Node* root = shown ? scene.Get(shown) : nullptr;
  const bool changed = shown != model;
  // The id is stored before the node is tested, so losing the model resets the planes once and
  // later calls with nothing shown change nothing.
  model = shown;
  if (!root) {
    if (changed) {
      planes.SetModel(platform::Bounds{}, glm::mat3(1.0f), true);
    }
    return;
  }
  planes.SetModel(viewer::ModelManager::GetBoundingBox(*root), glm::mat3(root->WorldMatrix()),
                  changed);
}

void SectionTool::DragHandle(SectionAxis axis, glm::vec2 from, glm::vec2 to) {
  const glm::vec2 extent = planes.Extent(axis);
  // A tenth of the plane's extent is projected to the screen to learn how many pixels that
  // distance covers. The lower limit keeps the two points apart when the model is flat along the
  // axis.
  const float reach = std::max(0.1f * (extent.y - extent.x), 1e-4f);
  const glm::vec3 point = planes.HandlePoint(axis);
  const auto start = camera.WorldToScreenPoint(point);
  const auto end = camera.WorldToScreenPoint(point + planes.Plane(axis).normal * reach);
  if (!start || !end) {
    return;
  }
  const glm::vec2 along = *end - *start;
  const float length2 = glm::dot(along, along);
  if (length2 < 1.0f) {
    return;  // the normal points at the eye: a drag on the screen cannot move along it
  }
  // Only the part of the drag along the projected normal counts. With an extent of 0 to 2, reach
  // is 0.2; if that projects to (40, 0), a drag of (10, 5) moves the plane by 400 / 1600 * 0.2 =
  // 0.05.
  planes.MoveBy(axis, glm::dot(to - from, along) / length2 * reach);
  Apply();
}

void SectionTool::Apply() {
  const std::vector<glm::vec4> clip = planes.ClipPlanes();
  camera.clipPlanes = clip;
  // The picking camera takes the whole list, but the drawing camera has room for a fixed number,
  // so the count is limited before copy_n writes into its array.
  view.clipPlaneCount =
      static_cast<int>(std::min<std::size_t>(clip.size(), platform::MAX_CLIP_PLANES));
  std::copy_n(clip.begin(), view.clipPlaneCount, view.clipPlanes.begin());
  view.hatchSpacing = hatchPixels;
  syncing = true;
  for (const SectionAxis axis : viewer::SECTION_AXES) {
    const Row& row = rows[RowIndex(axis)];
    const bool on = planes.Plane(axis).on;
    const bool lit = on || (axis == SectionAxis::Face && pickingFace);
    row.toggle->SetBackground(lit ? ON_BUTTON : OFF_BUTTON);
    row.slider->SetInteractable(on);
    row.slider->SetValue(planes.Fraction(axis));
    row.flip->SetInteractable(on);
    row.flip->SetBackground(on && planes.Plane(axis).flipped ? ON_BUTTON : OFF_BUTTON);
  }
  syncing = false;
}

void SectionTool::LateUpdate() {
  if (!open && !planes.AnyOn() && model == manager.instancedId) {
    return;
  }
  const platform::NodeId before = model;
  FollowModel();
  // A new model ends a waiting pick, and Apply sends the reset planes to both cameras. While the
  // model stays the same, only the sliders and handles are refreshed.
  if (model != before) {
    if (pickingFace) {
      EndFacePick();
    }
    Apply();
  }
  syncing = true;
  for (const SectionAxis axis : viewer::SECTION_AXES) {
    Row& row = rows[RowIndex(axis)];
    row.slider->SetValue(planes.Fraction(axis));
    const bool on = planes.Plane(axis).on;
    const glm::vec3 point = planes.HandlePoint(axis);
    const auto at = on && open ? camera.WorldToScreenPoint(point) : std::nullopt;
    row.handle->SetVisible(at.has_value());
    if (!at) {
      continue;
    }
    row.handle->SetAnchoredPosition(*at);
    const glm::vec2 extent = planes.Extent(axis);
    const float reach = std::max(0.1f * (extent.y - extent.x), 1e-4f);
    const auto tip = camera.WorldToScreenPoint(point + planes.Plane(axis).normal * reach);
    const glm::vec2 along = tip ? *tip - *at : glm::vec2(0.0f);
    // This is the same one pixel limit as in DragHandle: where a drag could not move the plane,
    // direction is zero and Paint leaves the stroke out.
    row.handle->direction = glm::length(along) >= 1.0f ? glm::normalize(along) : glm::vec2(0.0f);
  }
  syncing = false;
}

}  // namespace sparescope::app
