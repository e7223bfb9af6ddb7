/*
 * Turns clicks in the 3D view into distances and paints them over it. SetOn connects the camera's
 * click callback to ClickAt, which casts a ray, snaps the hit and hands the point to measurements;
 * the outcome goes to the bar through Show. Measurements are kept as points in space, so
 * LateUpdate projects them anew and refills DimensionLines, which paints just what it was given.
 */
#include "app/MeasureTool.h"

#include "app/ScreenStyle.h"
#include "platform/log/Log.h"
#include "platform/spatial/Physics.h"
#include "platform/ui/UiPaint.h"

#include <glm/geometric.hpp>

#include <cstdio>

namespace sparescope::app {

namespace {

using platform::Button;
using platform::Color;
using platform::RectLayout;

const Color BAR{0.13f, 0.17f, 0.24f, 0.96f};
const Color BAR_TEXT{0.93f, 0.95f, 0.98f, 1.0f};
const Color LINE_COLOR{0.95f, 0.45f, 0.05f, 1.0f};
const Color TEXT_BACK{1.0f, 1.0f, 1.0f, 0.85f};
const Color TEXT_INK{0.10f, 0.10f, 0.12f, 1.0f};
constexpr float TICK = 6.0f;  // half a tick's length, pixels

// Serves both the bar and the dimension lines, so the two show the same rounding. snprintf cuts
// the text at 31 characters rather than overrunning the buffer.
std::string DistanceText(float millimetres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(millimetres), viewer::MODEL_UNIT);
  return text;
}

}  // namespace

void DimensionLines::PrepareFonts(platform::UiFonts& fonts) {
  for (const Line& line : lines) {
    fonts.Layout({platform::TextRun{line.text, false, false, TEXT_INK}}, fontSize, 0, false);
  }
}

void DimensionLines::Paint(platform::PaintContext& context) {
  const unsigned color = context.Packed(LINE_COLOR);
  for (const Line& line : lines) {
    context.drawList->AddLine(context.Point(line.from), context.Point(line.to), color, 2.0f);
    const glm::vec2 along = line.to - line.from;
    const float length = glm::length(along);
    // Turns the line's direction by 90 degrees and scales it to TICK: from (0, 0) to (30, 40) the
    // length is 50 and across is (-4.8, 3.6). Two ends on the same pixel have no direction, so an
    // upright tick avoids a division by zero.
    const glm::vec2 across =
        length > 0.0f ? glm::vec2(-along.y, along.x) / length * TICK : glm::vec2(0.0f, TICK);
    for (const glm::vec2 end : {line.from, line.to}) {
      context.drawList->AddLine(context.Point(end - across), context.Point(end + across), color,
                                2.0f);
    }
    const glm::vec2 middle = 0.5f * (line.from + line.to);
    // The width is estimated from the number of bytes, not measured: eight bytes at font size 16
    // give 84.8 pixels. The plate is filled after the line and before the text, so it covers the
    // one and backs the other.
    const float width = 0.6f * fontSize * static_cast<float>(line.text.size()) + 8.0f;
    context.FillRect({middle.x - 0.5f * width, middle.y - 0.7f * fontSize, width, 1.4f * fontSize},
                     TEXT_BACK, 0.2f * fontSize);
    context.DrawGlyph(line.text, fontSize, middle, TEXT_INK);
  }
  if (waiting) {
    context.drawList->AddCircleFilled(context.Point(*waiting), 4.0f, color);
  }
}

MeasureTool::MeasureTool(platform::Scene& scene, camera::MultiTouchCameraEx& camera,
                         viewer::ModelManager& manager, platform::Widget& group, float barHeight,
                         float fontSize, float snapPixels)
    : scene(scene), camera(camera), manager(manager), snapPixels(snapPixels) {
  lines = &group.Add<DimensionLines>("DimensionLines");
  lines->SetLayout(RectLayout::Stretch());
  lines->fontSize = fontSize;

  const float h = barHeight;
  bar = &group.Add<platform::Widget>("MeasureBar");
  bar->SetLayout(RectLayout::Fixed({0.5f, 0.0f}, {0.0f, 2.0f * h}, {14.0f * h, h}));
  bar->SetPivot({0.5f, 0.5f});
  bar->SetBackground(BAR);
  bar->SetVisible(false);
  result =
      &AddText(*bar, "Result", Lng("GUI_MEASURE_HINT", "Click two points"), fontSize, BAR_TEXT);
  // The 8h kept free on the right hold both buttons: Clear spans 0.2h to 3.8h from the right edge
  // and Size 4h to 7.6h.
  result->SetLayout(RectLayout::Stretch(0.4f * h, 0, 8.0f * h, 0));
  result->Style().wrap = false;
  result->SetAutomationName("viewer/measure/result");
  auto addButton = [&](const char* name, std::string text, float right, const char* automation) {
    Button& button = bar->Add<Button>(name, std::move(text));
    button.SetLayout(RectLayout::Fixed({1.0f, 0.5f}, {-right, 0.0f}, {3.6f * h, 0.8f * h}));
    button.SetPivot({1.0f, 0.5f});
    button.SetBackground(Color(1.0f, 1.0f, 1.0f, 0.12f));
    button.TextLabel().SetColor(BAR_TEXT);
    button.TextLabel().SetFontSize(fontSize);
    button.SetAutomationName(automation);
    return &button;
  };
  addButton("Size", Lng("GUI_MEASURE_SIZE", "Part size"), 4.0f * h, "viewer/measure/size")
      ->SetClickHandler([this](Button&) { MeasureSelection(); });
  addButton("Clear", Lng("GUI_MEASURE_CLEAR", "Clear"), 0.2f * h, "viewer/measure/clear")
      ->SetClickHandler([this](Button&) { Clear(); });
}

void MeasureTool::OnDestroy() {
  // The callback set by SetOn holds this, so it must not stay in the camera once the tool is gone.
  camera.onViewClick = nullptr;
}

void MeasureTool::SetOn(bool value) {
  on = value;
  bar->SetVisible(on);
  if (on) {
    camera.onViewClick = [this](glm::vec2 pointer) { ClickAt(pointer); };
    return;
  }
  camera.onViewClick = nullptr;
  measurements.DropWaiting();
}

void MeasureTool::ClickAt(glm::vec2 pointer) {
  const std::optional<platform::RaycastHit> hit =
      platform::Physics::RaycastKept(scene, camera.ScreenPointToRay(pointer), camera.clipPlanes);
  // A miss leaves a waiting first point in place, so the next hit can still finish the distance.
  if (!hit) {
    Show(Lng("GUI_MEASURE_MISS", "No surface there"));
    return;
  }
  const viewer::MeasurePoint point = viewer::SnapPick(
      *hit, pointer, [this](const glm::vec3& p) { return camera.WorldToScreenPoint(p); },
      snapPixels);
  // Add gives a measurement when the point completes a pair, and nothing when it is the first of
  // one.
  if (const auto done = measurements.Add(point)) {
    Show(DistanceText(done->Distance()));
  } else {
    Show(Lng("GUI_MEASURE_SECOND", "Click the second point"));
  }
}

void MeasureTool::MeasureSelection() {
  viewer::ElementInfo* element =
      manager.selectedId == -1 ? nullptr : manager.Element(manager.selectedId);
  // No selection (-1), an unknown id and an element without a node all end in the same note.
  if (!element || !element->node) {
    Show(Lng("GUI_MEASURE_NO_PART", "Select a part first"));
    return;
  }
  const platform::Bounds box = viewer::ModelManager::GetBoundingBox(*element->node);
  const std::string text = viewer::MeasureSizeText(box);
  platform::Log::Info(text);
  // The log gets the whole text, the bar what follows the first space. Without a space, find gives
  // npos, and npos + 1 wraps to 0, so the whole text is shown.
  Show(text.substr(text.find(' ') + 1));
}

void MeasureTool::Clear() {
  measurements.Clear();
  Show(Lng("GUI_MEASURE_HINT", "Click two points"));
}

void MeasureTool::Show(const std::string& text) {
  result->SetText(text);
}

// Rebuilds the lines from nothing, so cleared measurements vanish and the rest follow the camera.
// A distance with an end that has no screen position is left out until both ends have one again.
void MeasureTool::LateUpdate() {
  lines->lines.clear();
  lines->waiting.reset();
  for (const viewer::Measurement& done : measurements.Done()) {
    const auto from = camera.WorldToScreenPoint(done.from.point);
    const auto to = camera.WorldToScreenPoint(done.to.point);
    if (from && to) {
      lines->lines.push_back({*from, *to, DistanceText(done.Distance())});
    }
  }
  if (measurements.Waiting()) {
    lines->waiting = camera.WorldToScreenPoint(measurements.Waiting()->point);
  }
}

}  // namespace sparescope::app
