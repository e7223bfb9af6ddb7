/*
 * Derives the sizes and offsets of a list row from the control height and the shared list width,
 * and fills the display switches when a screen starts.
 */
#include "ui/ListRowLayout.h"

#include "screen/ScreenInfo.h"

#include "core/GLB.h"
#include "core/SettingsKeys.h"

namespace sparescope::ui {

void ListRowLayout::Layout() {
  const float h = screen::ScreenInfo::GetCtlHeight();
  const float list = core::GLB::listSize;
  screen::SetSizeAndPosition(rtToggle, {h, h}, {0.5f * h, 0.0f});
  screen::SetSizeAndPosition(rtOverlay, {0.5f * h, 0.5f * h}, {-0.25f * h, 0.25f * h});
  screen::SetSizeAndPosition(rtAttachment, {0.5f * h, 0.5f * h}, {0.25f * h, -0.25f * h});
  // A control height of 40 and a list width of 200 give x = 40 - 100 = -60.
  screen::SetSizeAndPosition(rtSelect, {list, h}, {h - 0.5f * list, 0.0f});
}

void SetWireframe::Start() {
  wireframeMode = useWireframe;
  showFPS = core::ReadInt(core::keys::FPS, 0) == 1;
}

}  // namespace sparescope::ui
