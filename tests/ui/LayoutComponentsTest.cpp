#include "ui/ListRowLayout.h"
#include "ui/WidgetTarget.h"

#include "UiFixture.h"

#include "core/SettingsKeys.h"
#include "screen/DlgLayoutHelper.h"

namespace sparescope::ui {
namespace {

using platform::Button;
using platform::Label;
using platform::RectLayout;
using platform::Widget;
using screen::LayoutNode;

class LayoutComponentsTest : public UiTest {};

TEST_F(LayoutComponentsTest, ListRowPartsFollowTheControlHeightAndTheListWidth) {
  screen::ScreenInfo::Init();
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
  core::WriteInt(core::keys::FPS, 1);
  SetWireframe second;
  second.Start();
  EXPECT_FALSE(second.wireframeMode);
  EXPECT_TRUE(second.showFPS);
  BasicRotation::rotation = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
  BasicRotation::Reset();
  EXPECT_EQ(BasicRotation::rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

// The dialog helper placing real widgets through their adapters.
TEST_F(LayoutComponentsTest, DialogLayoutReachesTheWidgetsAndTheirTexts) {
  WidgetTargets targets(ui);
  auto& window = ui.Root().Add<Widget>("Window");
  auto& title = window.Add<Label>("Title", "Options");
  std::vector<Button*> buttons;
  for (const char* name : {"Ok", "Cancel"}) {
    buttons.push_back(&window.Add<Button>(name, name));
  }
  auto& hidden = buttons[1]->Add<Label>("Hidden", "not laid out");
  hidden.SetVisible(false);
  hidden.SetFontSize(11.0f);

  screen::DlgLayoutHelper dialog("Window");
  dialog.rtWindow = targets.Of(&window);
  dialog.rtTitle = targets.Of("Title");
  for (Button* button : buttons) {
    dialog.rtButtons.push_back(targets.Of(button));
  }
  dialog.Layout();
  ui.RefreshLayout();

  const float h = screen::ScreenInfo::GetCtlHeight();
  const float f = static_cast<float>(screen::ScreenInfo::GetFontSize());
  EXPECT_EQ(window.Layout().sizeDelta, glm::vec2(50.0f * f, 7.0f * h));
  EXPECT_EQ(title.Layout().sizeDelta, glm::vec2(50.0f * f - 2.0f * h, 2.0f * h));
  EXPECT_EQ(title.FontSize(), 2.0f * f);
  EXPECT_EQ(buttons[0]->Layout().anchoredPosition.x, -5.0f * h);
  EXPECT_EQ(buttons[1]->Layout().anchoredPosition.x, 0.0f);
  EXPECT_EQ(buttons[1]->TextLabel().FontSize(), f);
  EXPECT_EQ(hidden.FontSize(), 11.0f);  // inactive labels keep their size
  EXPECT_EQ(buttons[0]->Rect().width, 4.0f * h);

  // The same adapter each time, following the widget while it lives.
  EXPECT_EQ(targets.Of(&title), dialog.rtTitle);
  const auto removed = window.RemoveChild(title);
  removed->SetName("Moved");
  EXPECT_EQ(dialog.rtTitle->Name(), "Moved");
}

TEST_F(LayoutComponentsTest, AdaptersOfDestroyedWidgetsAreEmpty) {
  WidgetTargets targets(ui);
  auto& label = ui.Root().Add<Label>("Note", "text");
  screen::LayoutTarget* target = targets.Of(&label);
  EXPECT_EQ(target->Text(), "text");
  EXPECT_EQ(target->Texts(true).size(), 1u);
  ui.Root().RemoveChild(label);  // the only owner goes: the label is destroyed
  EXPECT_EQ(target->Name(), "");
  EXPECT_EQ(target->Text(), "");
  target->SetFontSize(30.0f);  // nothing to change, and nothing breaks
  EXPECT_TRUE(target->Texts(false).empty());
  EXPECT_EQ(targets.Of("Note"), nullptr);
}

}  // namespace
}  // namespace sparescope::ui
