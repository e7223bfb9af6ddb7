#include "ui/Popup.h"

#include "UiFixture.h"

namespace sparescope::ui {
namespace {

using platform::MouseButton;
using platform::UiRect;

// A 200 x 30 button at (100, 500); entries 20 pixels high, so the open list spans
// y = 470 .. 530 with "MatCap" on top.
class PopupTest : public ::testing::Test {
 protected:
  PopupTest() { listStyle.fixedHeight = 20.0f; }

  // One pass with an event; returns what List returned.
  bool Pass(GuiEventType type, MouseButton button, glm::vec2 at) {
    gui.BeginPass({type, button, at});
    const bool result = Popup::List(gui, BUTTON, showList, listEntry, "Shader", OPTIONS, listStyle);
    gui.EndPass();
    return result;
  }
  bool Repaint(glm::vec2 at = {0, 0}) { return Pass(GuiEventType::Repaint, MouseButton::Left, at); }

  static constexpr UiRect BUTTON{100, 500, 200, 30};
  const std::vector<std::string> OPTIONS{"MatCap", "Legacy", "Physical Based"};
  Gui gui;
  GuiStyle listStyle;
  bool showList = false;
  int listEntry = 0;
};

TEST_F(PopupTest, RightPressOpensAndTheReleaseChoosesTheEntryUnderThePointer) {
  EXPECT_EQ(Popup::popupListHash, Gui::HashOf("PopupList"));
  EXPECT_EQ(Popup::ListRect(BUTTON, OPTIONS, listStyle), (UiRect{100, 470, 200, 60}));

  EXPECT_FALSE(Pass(GuiEventType::MouseDown, MouseButton::Right, {150, 510}));
  EXPECT_TRUE(showList);
  EXPECT_NE(gui.HotControl(), 0);
  EXPECT_EQ(listEntry, 0);  // a right press keeps the choice
  Repaint({150, 490});
  // The button text, the frame, then one cell per entry from the top; the pointer's cell
  // and the chosen one are marked.
  const auto& drawn = gui.Commands();
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0].text, "Shader");
  EXPECT_EQ(drawn[0].rect, BUTTON);
  EXPECT_EQ(drawn[1].rect, (UiRect{100, 470, 200, 60}));
  EXPECT_EQ(drawn[2].text, "MatCap");
  EXPECT_EQ(drawn[2].rect, (UiRect{100, 510, 200, 20}));
  EXPECT_EQ(drawn[4].rect, (UiRect{100, 470, 200, 20}));
  EXPECT_EQ(drawn[2].fill, listStyle.selected);
  EXPECT_EQ(drawn[3].fill, listStyle.hover);

  // Released over "Legacy": the list closes, the pass says so once.
  EXPECT_TRUE(Pass(GuiEventType::MouseUp, MouseButton::Right, {150, 495}));
  EXPECT_FALSE(showList);
  EXPECT_EQ(listEntry, 1);
  EXPECT_EQ(gui.HotControl(), 0);
  Repaint();
  EXPECT_EQ(gui.Commands().size(), 1u);  // the button alone
  EXPECT_FALSE(Pass(GuiEventType::MouseUp, MouseButton::Right, {150, 495}));
}

TEST_F(PopupTest, ALeftPressHeldStillOpensTheListAsARightPressDoes) {
  auto pass = [&](GuiEventType type, glm::vec2 at, double time, bool held) {
    GuiEvent event{type, MouseButton::Left, at};
    event.time = time;
    event.leftHeld = held;
    gui.BeginPass(event);
    const bool result = Popup::List(gui, BUTTON, showList, listEntry, "Shader", OPTIONS, listStyle);
    gui.EndPass();
    return result;
  };
  pass(GuiEventType::MouseDown, {150, 510}, 10.0, true);
  pass(GuiEventType::Repaint, {150, 510}, 10.0, true);
  pass(GuiEventType::Repaint, {154, 512}, 10.4, true);
  EXPECT_FALSE(showList);
  pass(GuiEventType::Repaint, {154, 512}, 10.5, true);
  EXPECT_TRUE(showList);
  EXPECT_NE(gui.HotControl(), 0);
  // Moved onto "Physical Based" and released there: chosen, as after a right press.
  pass(GuiEventType::Repaint, {150, 475}, 10.7, true);
  EXPECT_TRUE(pass(GuiEventType::MouseUp, {150, 475}, 10.8, false));
  EXPECT_FALSE(showList);
  EXPECT_EQ(listEntry, 2);

  // A press that moves, one let go early and one beside the button open nothing.
  struct Case {
    const char* what;
    glm::vec2 pressAt;
    glm::vec2 heldAt;
    bool held;
  };
  const Case cases[] = {{"moved away", {150, 510}, {165, 510}, true},
                        {"let go", {150, 510}, {150, 510}, false},
                        {"beside the button", {99, 510}, {99, 510}, true}};
  for (const Case& c : cases) {
    pass(GuiEventType::MouseDown, c.pressAt, 20.0, true);
    pass(GuiEventType::Repaint, c.heldAt, 20.2, c.held);
    pass(GuiEventType::Repaint, c.pressAt, 21.0, true);
    EXPECT_FALSE(showList) << c.what;
    if (!c.held) {
      pass(GuiEventType::MouseUp, c.pressAt, 21.0, false);
    }
  }
}

TEST_F(PopupTest, PressesThatDoNotOpen) {
  struct Case {
    const char* what;
    MouseButton button;
    glm::vec2 at;
    int entryAfter;
  };
  const Case cases[] = {
      {"right press beside the button", MouseButton::Right, {99, 510}, 0},
      {"right press above it", MouseButton::Right, {150, 530}, 0},
      {"left press on it", MouseButton::Left, {150, 510}, -1},
      {"left press elsewhere", MouseButton::Left, {900, 10}, -1},
      {"middle press on it", MouseButton::Middle, {150, 510}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listEntry = 0;
    EXPECT_FALSE(Pass(GuiEventType::MouseDown, c.button, c.at));
    EXPECT_FALSE(showList);
    EXPECT_EQ(listEntry, c.entryAfter);
    EXPECT_EQ(gui.HotControl(), 0);
    EXPECT_FALSE(Pass(GuiEventType::MouseUp, c.button, c.at));  // nothing was open
  }
}

TEST_F(PopupTest, ReleaseOutsideTheListClosesWithoutAChoice) {
  Pass(GuiEventType::MouseDown, MouseButton::Right, {150, 510});
  Pass(GuiEventType::MouseDown, MouseButton::Left, {150, 510});  // while open: clears the choice
  EXPECT_EQ(listEntry, -1);
  EXPECT_TRUE(Pass(GuiEventType::MouseUp, MouseButton::Left, {600, 100}));
  EXPECT_FALSE(showList);
  EXPECT_EQ(listEntry, -1);
}

TEST_F(PopupTest, TheListHoldingTheMouseGetsItsEventsAlone) {
  const UiRect other{400, 500, 200, 30};
  bool otherShown = false;
  int otherEntry = 2;
  const auto pass = [&](GuiEventType type, MouseButton button, glm::vec2 at) {
    gui.BeginPass({type, button, at});
    const bool first = Popup::List(gui, BUTTON, showList, listEntry, "A", OPTIONS, listStyle);
    const bool second = Popup::List(gui, other, otherShown, otherEntry, "B", OPTIONS,
                                    gui.Skin().button, gui.Skin().box, listStyle);
    gui.EndPass();
    return std::make_pair(first, second);
  };
  pass(GuiEventType::MouseDown, MouseButton::Right, {450, 510});
  EXPECT_TRUE(otherShown);
  EXPECT_FALSE(showList);
  // The first list does not see the left press (its choice stays) nor the release.
  pass(GuiEventType::MouseDown, MouseButton::Left, {450, 480});
  EXPECT_EQ(listEntry, 0);
  EXPECT_EQ(otherEntry, -1);
  EXPECT_EQ(pass(GuiEventType::MouseUp, MouseButton::Left, {450, 475}),
            std::make_pair(false, true));
  EXPECT_EQ(otherEntry, 2);
  EXPECT_FALSE(otherShown);
}

TEST_F(PopupTest, EmptyListAndDefaultStyles) {
  const std::vector<std::string> none;
  gui.BeginPass({GuiEventType::MouseDown, MouseButton::Right, {150, 510}});
  Popup::List(gui, BUTTON, showList, listEntry, "Shader", none, listStyle);
  gui.EndPass();
  EXPECT_TRUE(showList);
  gui.BeginPass({GuiEventType::Repaint, MouseButton::Left, {150, 510}});
  Popup::List(gui, BUTTON, showList, listEntry, "Shader", none, listStyle);
  gui.EndPass();
  ASSERT_EQ(gui.Commands().size(), 1u);
  EXPECT_EQ(gui.Commands()[0].fill, gui.Skin().button.background);
  // Entry heights from the font when none is fixed: a line and the padding.
  GuiStyle style;
  style.text.fontSize = 20.0f;
  style.padding = 5.0f;
  EXPECT_FLOAT_EQ(style.CalcHeight("MatCap", 1.0f), 34.0f);
  EXPECT_FLOAT_EQ(style.CalcHeight("two\nlines", 1.0f), 58.0f);
}

// Through a frame loop: each frame's presses and releases become passes, and the layer paints
// the last repaint.
class PopupFrameTest : public UiTest {};

TEST_F(PopupFrameTest, FramesOfInputDriveTheList) {
  Gui gui;
  GuiStyle listStyle;
  listStyle.fixedHeight = 20.0f;
  bool shown = false;
  int entry = 0;
  int closed = 0;
  auto& component = loop.Add<GuiComponent>(gui);
  component.AddHandler([&](Gui& pass) {
    if (Popup::List(pass, {100, 500, 200, 30}, shown, entry, "Shader",
                    {"MatCap", "Legacy", "Physical Based"}, listStyle)) {
      ++closed;
    }
  });
  const auto row = [this](float y) { return static_cast<float>(ui.ViewHeight()) - 1.0f - y; };
  Frame({platform::MouseMoveEvent{150, row(510)},
         platform::MouseButtonEvent{MouseButton::Right, true, 150, row(510)}});
  EXPECT_TRUE(shown);
  EXPECT_EQ(gui.Commands().size(), 5u);
  Frame({platform::MouseMoveEvent{150, row(475)}});
  Frame({platform::MouseButtonEvent{MouseButton::Right, false, 150, row(475)}});
  EXPECT_FALSE(shown);
  EXPECT_EQ(entry, 2);
  EXPECT_EQ(closed, 1);
  // A click within one frame: a left press and its release clear the choice.
  Frame({platform::MouseButtonEvent{MouseButton::Left, true, 150, row(475)},
         platform::MouseButtonEvent{MouseButton::Left, false, 150, row(475)}});
  EXPECT_EQ(entry, -1);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace sparescope::ui
