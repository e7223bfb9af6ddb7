/*
 * Checks that the layout code, which knows only LayoutTarget, works on real widgets through the
 * adapters that WidgetTargets hands out. Tests build a widget tree, fetch adapters for it, run a
 * dialog helper or a selector on them and then read the results from the widgets themselves.
 * Layout values can be read at once, but on-screen rectangles need a layout pass first. The last
 * test follows adapters past the end of their widgets' lives.
 */
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Label.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiTestDriver.h"
#include "screen/DlgLayoutHelper.h"
#include "screen/MenuScaler.h"
#include "screen/WidgetTargets.h"

namespace sparescope::screen {
namespace {

using platform::Button;
using platform::Dropdown;
using platform::Label;
using platform::UiRect;
using platform::Widget;

// h = 40, f = 18 on a 1920 x 1080 view.
class WidgetBindingTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Keep this size equal to the view's below, as the expected positions rest on both. The font
    // size is four ninths of 40, or 17.8, rounded to 18.
    UseControlHeight(1920, 1080, 40.0f);
    ui.SetViewSize(1920, 1080);
  }
  platform::Ui ui;
  WidgetTargets targets;
};

TEST_F(WidgetBindingTest, DialogOnWidgets) {
  Widget& window = ui.Root().Add<Widget>("Order");
  Label& title = window.Add<Label>("Title", "Order");
  Widget& list = window.Add<Widget>("List");
  Dropdown& dropdown = list.Add<Dropdown>("Mode");
  dropdown.SetOptions({"MatCap", "Legacy", "Physical Based"});
  std::vector<Button*> buttons{&window.Add<Button>("Ok", "OK"),
                               &window.Add<Button>("Cancel", "Cancel")};
  Widget& hidden = window.Add<Widget>("Hidden");
  hidden.SetVisible(false);
  Label& hiddenLabel = hidden.Add<Label>("Note", "not shown");
  hiddenLabel.SetFontSize(11.0f);

  DlgLayoutHelper helper("Order");
  helper.rtWindow = targets.For(window);
  helper.rtTitle = targets.For(title);
  helper.rtDropdown = targets.For(dropdown);
  // The opened list and its items are reached through adapters of their own, separate from the one
  // for the drop-down.
  helper.rtDropdownTemplate = targets.ListOf(&dropdown);
  helper.rtDropdownContentItem = targets.ItemOf(&dropdown);
  for (Button* button : buttons) {
    helper.rtButtons.push_back(targets.For(button));
  }
  // Writes sizes and positions into the widgets; only the refresh after it turns them into the
  // rectangles compared below.
  helper.Layout();
  ui.RefreshLayout();

  // 900 x 320 centred in the view (the widgets' anchors and pivots default to the centre).
  EXPECT_EQ(window.Rect(), (UiRect{510, 380, 900, 320}));
  // The window's width less one control height on either side, 900 - 2 * 40, and two control
  // heights tall.
  EXPECT_EQ(title.Layout().sizeDelta, glm::vec2(820, 80));
  // Half the window less half the title, 160 - 40, which puts the title flush with the window's
  // top edge.
  EXPECT_EQ(title.Layout().anchoredPosition, glm::vec2(0, 120));
  EXPECT_EQ(title.FontSize(), 36.0f);
  EXPECT_EQ(dropdown.Layout().sizeDelta, glm::vec2(820, 40));
  EXPECT_EQ(dropdown.Style().fontSize, 18.0f);
  EXPECT_EQ(dropdown.ItemRect(0).height, 40.0f);
  // Three options of 40 each.
  EXPECT_EQ(dropdown.ListRect().height, 120.0f);
  EXPECT_EQ(buttons[0]->Layout().anchoredPosition, glm::vec2(-200, 80));
  EXPECT_EQ(buttons[1]->Layout().sizeDelta, glm::vec2(160, 40));
  EXPECT_EQ(buttons[1]->TextLabel().FontSize(), 18.0f);
  // The label itself is visible; it is left alone because its parent is hidden.
  EXPECT_EQ(hiddenLabel.FontSize(), 11.0f);

  // A button's interactable state and its label's colour.
  ScreenInfo::SetInteractable(targets.For(buttons[0]), false);
  EXPECT_FALSE(buttons[0]->Interactable());
  EXPECT_EQ(buttons[0]->TextLabel().TextColor(), (platform::Color{0.5f, 0.5f, 0.5f, 1.0f}));
  ScreenInfo::UpdateTextUI(targets.For(window));
  // UpdateTextUI gives every visible label the plain size, so it overwrites the title's 36; the
  // check of 36 has to come earlier.
  EXPECT_EQ(title.FontSize(), 18.0f);
  EXPECT_EQ(hiddenLabel.FontSize(), 11.0f);
}

TEST_F(WidgetBindingTest, RectSizeFollowsStretchedParentsBeforeTheLayoutPass) {
  // Gives the root its size before the row is added, so that the sizes below can be derived
  // without another pass.
  ui.RefreshLayout();
  Widget& row = ui.Root().Add<Widget>("Row");
  row.SetLayout(platform::RectLayout::Stretch(100, 0, 100, 1000));
  Widget& panel = row.Add<Widget>("Panel");
  panel.SetLayout(platform::RectLayout::Stretch(0, 10, 0, 10));
  EXPECT_EQ(targets.For(row)->RectSize(), glm::vec2(1720, 80));
  // Worked out from the parents' margins: the row is 1920 - 200 by 1080 - 1000, and the panel
  // takes 10 off its top and bottom, leaving 60.
  EXPECT_EQ(targets.For(panel)->RectSize(), glm::vec2(1720, 60));
  ui.RefreshLayout();
  EXPECT_EQ(panel.Rect().height, 60.0f);
  EXPECT_EQ(targets.For(nullptr), nullptr);
  EXPECT_EQ(targets.For(panel), targets.For(&panel));
}

TEST_F(WidgetBindingTest, SelectorClickedThroughTheUi) {
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Receiver options;
  std::vector<int> sent;
  // Reading the argument as an int also checks its type, since std::get throws on any other
  // alternative.
  options.On("Menu5Changed",
             [&](const platform::MessageArg& arg) { sent.push_back(std::get<int>(arg)); });
  // Messages go to scene nodes, not to widgets, so the selector needs this node next to its panel.
  platform::Node* node = scene.CreateNode("Options");
  bus.Attach(*node, options);

  Widget& panel = ui.Root().Add<Widget>("Collision");
  panel.SetLayout(platform::RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {400, 50}));
  Button& prev = panel.Add<Button>("Prev", "<");
  prev.SetAnchors({0, 0.5f}, {0, 0.5f});
  Button& next = panel.Add<Button>("Next", ">");
  next.SetAnchors({1, 0.5f}, {1, 0.5f});
  Label& text = panel.Add<Label>("Text");
  text.SetLayout(platform::RectLayout::Stretch(60, 0, 60, 0));

  MenuScaler menu(MessageServices{bus, scene});
  menu.rtMenuPanel = targets.For(panel);
  menu.rtMenuPrev = targets.For(prev);
  menu.rtMenuNext = targets.For(next);
  menu.txtMenuText = targets.For(text);
  menu.messageReceiver = node->Id();
  menu.methodPrefix = "Menu5Changed";
  menu.menuKeys = {"MNU_COLLISION_MESH", "MNU_COLLISION_OCTREE"};
  menu.settingsKey = &core::keys::ColliderSettings;
  // Comes after the fields are filled in, as it sizes the buttons and shows the first entry.
  menu.Init();
  prev.SetClickHandler([&menu](Button&) { menu.Prev(); });
  next.SetClickHandler([&menu](Button&) { menu.Next(); });

  platform::UiTestDriver driver(ui, 1920, 1080);
  // Lays the widgets out, so that the buttons have rectangles before they are checked and clicked.
  driver.Step();
  EXPECT_EQ(prev.Rect(), (UiRect{760, 515, 50, 50}));
  // The panel spans 760 to 1160; a square button as tall as the panel ends at its right edge, 1160
  // - 50.
  EXPECT_EQ(next.Rect(), (UiRect{1110, 515, 50, 50}));
  EXPECT_EQ(text.Text(), "Collision: Mesh");
  EXPECT_EQ(text.FontSize(), 18.0f);

  ASSERT_TRUE(driver.Click("Collision/Next"));
  EXPECT_EQ(text.Text(), "Collision: Octree");
  ASSERT_TRUE(driver.Click("Collision/Next"));
  ASSERT_TRUE(driver.Click("Collision/Prev"));
  // Both ends wrap around: from 0 Next gives 1, Next again gives 0, and Prev goes back to 1. Init
  // sends nothing, or there would be a fourth entry.
  EXPECT_EQ(sent, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(text.Text(), "Collision: Octree");
}

TEST_F(WidgetBindingTest, AdaptersFollowTheirWidgetsWhileTheyLive) {
  Widget& window = ui.Root().Add<Widget>("Window");
  Label& title = window.Add<Label>("Title", "Options");
  platform::TreeView& tree = window.Add<platform::TreeView>("Tree");
  Button& ok = window.Add<Button>("Ok", "OK");

  // By name anywhere below the root, else by path; the same adapter each time.
  LayoutTarget* target = targets.Find(ui.Root(), "Title");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(targets.Find(ui.Root(), "Window/Title"), target);
  EXPECT_EQ(targets.For(title), target);
  EXPECT_EQ(targets.Find(ui.Root(), "Window/Missing"), nullptr);
  EXPECT_EQ(targets.Find(ui.Root(), "Ok")->Text(), "OK");

  // Trees hold a text style; a button's text is its label child.
  const std::vector<LayoutTarget*> texts = targets.For(window)->Texts(true);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1]->Name(), "Tree");
  EXPECT_EQ(texts[2], targets.For(ok.TextLabel()));
  // Reaches the tree's text style and the button's inner label as well as plain labels.
  SetFontSizeBelow(targets.For(window), 21.0f);
  EXPECT_EQ(tree.Style().fontSize, 21.0f);
  EXPECT_EQ(ok.TextLabel().FontSize(), 21.0f);

  // A widget moved out of the tree is still followed while something keeps it.
  std::shared_ptr<Widget> removed = window.RemoveChild(title);
  removed->SetName("Moved");
  EXPECT_EQ(target->Name(), "Moved");
  EXPECT_EQ(target->Text(), "Options");

  // Destroyed: the adapter is empty, keeps nothing and breaks nothing.
  removed.reset();
  EXPECT_EQ(target->Name(), "");
  EXPECT_EQ(target->Text(), "");
  EXPECT_FALSE(target->Active());
  target->SetFontSize(30.0f);
  target->SetLayout({});
  EXPECT_TRUE(target->Texts(false).empty());
  EXPECT_EQ(target->RectSize(), glm::vec2(0.0f));

  // The same goes for a drop-down's list.
  Dropdown& dropdown = window.Add<Dropdown>("Mode");
  dropdown.SetOptions({"MatCap", "Legacy"});
  LayoutTarget* list = targets.ListOf(&dropdown);
  EXPECT_EQ(list->Name(), "Mode/List");
  // The returned owner is discarded, which destroys the drop-down at once and leaves its list
  // adapter empty.
  window.RemoveChild(dropdown);
  EXPECT_EQ(list->Name(), "");
  list->SetLayout({});
  EXPECT_EQ(list->RectSize(), glm::vec2(0.0f));
}

}  // namespace
}  // namespace sparescope::screen
