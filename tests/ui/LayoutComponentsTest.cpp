/*
 * Checks the size and position of the parts of a list row, the switches SetWireframe reads at its
 * start, and the reset of the shared rotation. The objects are built directly and their Layout or
 * Start is called by hand, without running frames. Their inputs are static values and stored
 * settings, so these must be set before the call.
 */
#include "ui/ListRowLayout.h"

#include "UiFixture.h"

#include "core/SettingsKeys.h"

namespace sparescope::ui {
namespace {

using screen::LayoutNode;

class LayoutComponentsTest : public UiTest {};

TEST_F(LayoutComponentsTest, ListRowPartsFollowTheControlHeightAndTheListWidth) {
  screen::ScreenInfo::Init();
  // Set after Init, so that Init cannot replace the fixed height the numbers below rely on.
  screen::ScreenInfo::ctlHeight = 40.0f;
  core::GLB::listSize = 400.0f;
  LayoutNode row("Row");
  LayoutNode& toggle = row.Add("Toggle");
  LayoutNode& overlay = row.Add("Overlay");
  LayoutNode& attachment = row.Add("Attachment");
  LayoutNode& select = row.Add("Select", LayoutNode::Kind::Button);
  ListRowLayout layout;
  layout.rtToggle = &toggle;
  layout.rtOverlay = &overlay;
  layout.rtAttachment = &attachment;
  layout.rtSelect = &select;
  layout.Layout();
  struct Case {
    LayoutNode* node;
    glm::vec2 size;
    glm::vec2 position;
  };
  // The toggle is a square of the control height, 40, centred half of that from the edge. Overlay
  // and attachment are half as large and shifted by a quarter, 10. The button has the list's
  // width.
  const Case cases[] = {{&toggle, {40, 40}, {20, 0}},
                        {&overlay, {20, 20}, {-10, 10}},
                        {&attachment, {20, 20}, {10, -10}},
                        {&select, {400, 40}, {40 - 200, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node->Name());
    EXPECT_EQ(c.node->GetLayout().sizeDelta, c.size);
    EXPECT_EQ(c.node->GetLayout().anchoredPosition, c.position);
  }
}

TEST_F(LayoutComponentsTest, WireframeAndFrameRateSwitchesAtStart) {
  SetWireframe first;
  first.useWireframe = true;
  first.Start();
  EXPECT_TRUE(first.wireframeMode);
  EXPECT_FALSE(first.showFPS);
  // Written after the first object started, so only the second one sees it.
  core::WriteInt(core::keys::FPS, 1);
  SetWireframe second;
  second.Start();
  EXPECT_FALSE(second.wireframeMode);
  EXPECT_TRUE(second.showFPS);
  // glm::quat takes w first, so this is a half turn about x, and the expected value below is no
  // rotation.
  BasicRotation::rotation = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
  BasicRotation::Reset();
  EXPECT_EQ(BasicRotation::rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
}  // namespace sparescope::ui
