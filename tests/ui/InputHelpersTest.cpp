/*
 * Checks the input helpers: double clicks that message a controller node, keys that move the focus
 * between fields, the shortcut that toggles the canvas, and the timed presentation. Messages
 * travel over a real bus to a receiver that notes them as text, so tests compare the received
 * strings. Clicks and keys pass through the loop where the wiring matters, while OnPointerClick
 * and Step are called directly where exact times matter. The controller's id is kept in a static
 * member of DoubleClick, which the fixture has to clear.
 */
#include "ui/DoubleClick.h"
#include "ui/TabHandler.h"
#include "ui/Video.h"

#include "UiFixture.h"

#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"

#include <string>
#include <vector>

namespace sparescope::ui {
namespace {

using platform::InputField;
using platform::Key;
using platform::RectLayout;

class InputHelpersTest : public UiTest {
 protected:
  // The id is static, so one left by an earlier test would refer to a node of a scene that is
  // gone. It is cleared on both sides, for this fixture and for whatever runs next.
  InputHelpersTest() { DoubleClick::modelManager = 0; }
  ~InputHelpersTest() override { DoubleClick::modelManager = 0; }

  // The viewer controller's node, counting what it receives.
  void AddModelManager() {
    // DoubleClick finds the controller when it is added to the loop, so this node has to exist
    // before the detector does.
    platform::Node* node = scene.CreateNode("ModelManager");
    controller.On("ToggleAll", [this] { received.push_back("ToggleAll"); });
    controller.On("ExplodeModel", [this](const platform::MessageArg& arg) {
      // std::to_string writes six decimals, so 0.25 is noted as "ExplodeModel 0.250000".
      received.push_back("ExplodeModel " + std::to_string(std::get<float>(arg)));
    });
    bus.Attach(*node, controller);
    managerId = node->Id();
  }

  platform::Scene scene;
  platform::MessageBus bus;
  // Built from bus and scene, so it must stay declared after both: members are initialised in the
  // order of declaration.
  screen::MessageServices services{bus, scene};
  platform::Receiver controller;
  platform::NodeId managerId = 0;
  std::vector<std::string> received;
};

TEST_F(InputHelpersTest, TwoClicksWithinTheIntervalToggleAll) {
  AddModelManager();
  struct Case {
    double gap;
    std::size_t toggles;
  };
  // The gaps of 0.39 and 0.41 enclose the limit of 0.4 s from both sides.
  const Case cases[] = {{0.3, 1}, {0.39, 1}, {0.41, 0}, {0.5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    received.clear();
    auto& detector = loop.Add<DoubleClick>(services);
    EXPECT_EQ(DoubleClick::modelManager, managerId);
    detector.OnPointerClick(10.0);
    detector.OnPointerClick(10.0 + c.gap);
    EXPECT_EQ(received.size(), c.toggles);
    // Removing the detector gives the next case a new one without a remembered click. The cases
    // reuse the same times from 10.0, so an old click could otherwise pair with a new one.
    loop.Remove(detector);
  }
}

TEST_F(InputHelpersTest, ClicksOfTheElementCountAndNothingIsSentWithoutAController) {
  auto& button = ui.Root().Add<platform::Button>("Part", "Part");
  button.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {200, 60}));
  loop.Add<DoubleClick>(services, &button);
  loop.Add<platform::UiComponent>(ui);
  Frame();
  // The taps below need the button's final rectangle, so the layout is brought up to date first.
  ui.RefreshLayout();
  Tap(button.Rect().Center());
  Tap(button.Rect().Center());
  EXPECT_TRUE(received.empty());
  // An id of 0 stands for no controller.
  EXPECT_EQ(DoubleClick::modelManager, 0u);

  AddModelManager();
  auto& second = ui.Root().Add<platform::Button>("Other", "Other");
  // Placed 200 units away from the first button, which is 60 high, so the taps cannot hit both.
  second.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 200}, {200, 60}));
  loop.Add<DoubleClick>(services, &second);
  Frame();
  Tap(second.Rect().Center());
  Tap(second.Rect().Center());  // two frames later: well inside 0.4 s
  EXPECT_EQ(received, std::vector<std::string>{"ToggleAll"});
}

class TabHandlerTest : public UiTest {
 protected:
  TabHandlerTest() {
    for (int i = 0; i < 3; ++i) {
      auto& field = ui.Root().Add<InputField>("Field" + std::to_string(i));
      // The fields sit at y = 100, 40 and -20; with a height of 40 that leaves gaps of 20.
      field.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0.0f, 100.0f - 60.0f * i}, {300, 40}));
      fields.push_back(&field);
    }
    tabs = &loop.Add<TabHandler>(ui);
    tabs->inputFields = fields;
    loop.Add<platform::UiComponent>(ui);
    Frame();
  }
  std::vector<InputField*> fields;
  TabHandler* tabs = nullptr;
};

TEST_F(TabHandlerTest, KeysMoveTheFocusAndWrapAtBothEnds) {
  struct Case {
    const char* what;
    std::vector<Key> held;
    Key key;
    int from;
    int to;
  };
  // Shift+Tab steps back and the other keys step forward. Both wrap: back from 0 gives 2, and
  // forward from 2 gives 0.
  const std::vector<Case> cases = {
      {"Tab from the first", {}, Key::Tab, 0, 1},
      {"Shift+Tab from the first", {Key::LeftShift}, Key::Tab, 0, 2},
      {"right Shift+Tab from the second", {Key::RightShift}, Key::Tab, 1, 0},
      {"Tab from the last", {}, Key::Tab, 2, 0},
      {"Return", {}, Key::Return, 1, 2},
      {"keypad Enter", {}, Key::KeypadEnter, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set directly, so that a case does not depend on where the previous one left the focus.
    tabs->activeId = c.from;
    // The modifiers go down first, because the press of the main key is what moves the focus.
    for (Key k : c.held) {
      SetKey(k, true);
    }
    SetKey(c.key, true);
    EXPECT_EQ(tabs->activeId, c.to);
    EXPECT_EQ(ui.FocusedField(), fields[static_cast<std::size_t>(c.to)]);
    SetKey(c.key, false);
    for (Key k : c.held) {
      SetKey(k, false);
    }
  }
}

TEST_F(TabHandlerTest, OtherKeysAndAnEmptyListChangeNothing) {
  SetKey(Key::A, true);
  EXPECT_EQ(tabs->activeId, 0);
  EXPECT_EQ(ui.FocusedField(), nullptr);
  tabs->inputFields.clear();
  // With no fields there is no index to wrap to, so the id stays 0 and nothing gets the focus.
  SetKey(Key::Tab, true);
  EXPECT_EQ(tabs->activeId, 0);
  EXPECT_EQ(ui.FocusedField(), nullptr);
}

TEST_F(InputHelpersTest, LeftAltAndCSwitchTheCanvas) {
  auto& canvas = ui.Root().Add<platform::Widget>("Canvas");
  loop.Add<ToggleCanvas>(&canvas);
  Frame();
  SetKey(Key::C, true);
  SetKey(Key::C, false);
  EXPECT_TRUE(canvas.Visible());  // C alone
  SetKey(Key::RightAlt, true);
  SetKey(Key::C, true);
  SetKey(Key::C, false);
  SetKey(Key::RightAlt, false);
  EXPECT_TRUE(canvas.Visible());  // the right Alt key does not count
  // Alt stays down over two presses of C, and each press toggles the canvas once: hidden, then
  // shown.
  SetKey(Key::LeftAlt, true);
  SetKey(Key::C, true);
  EXPECT_FALSE(canvas.Visible());
  SetKey(Key::C, false);
  SetKey(Key::C, true);
  EXPECT_TRUE(canvas.Visible());
}

// Records the calls: the latest angle, the number of placements and every zoom value in order.
class FakeCamera : public PresentationCamera {
 public:
  void SetCurRotY(float degrees) override { rotY = degrees; }
  void SetPosition() override { ++placed; }
  void SetZoom(float value) override { zoom.push_back(value); }
  float rotY = 0.0f;
  int placed = 0;
  std::vector<float> zoom;
};

TEST_F(InputHelpersTest, PresentationExplodesTurnsOnceAndEndsAfterFourSeconds) {
  AddModelManager();
  auto& canvas = ui.Root().Add<platform::Widget>("Canvas");
  FakeCamera camera;
  Video video(services);
  video.canvas = &canvas;
  video.camScript = &camera;
  video.modelManager = managerId;

  // A step shows the moment reached so far and adds its own duration afterwards. This first one
  // therefore shows t = 0, and its 0.5 s count from the next step on, which is why the times noted
  // below lag one step behind the arguments.
  video.Step(true, 0.5f);
  EXPECT_TRUE(video.isAnimating);
  EXPECT_FALSE(canvas.Visible());
  EXPECT_EQ(camera.rotY, 45.0f);
  EXPECT_EQ(received, std::vector<std::string>{"ExplodeModel 0.000000"});
  video.Step(false, 0.5f);  // t = 0.5
  EXPECT_EQ(received.back(), "ExplodeModel 0.250000");
  EXPECT_FLOAT_EQ(camera.zoom.back(), 0.5f / -25.0f);
  video.Step(false, 1.0f);  // t = 1: the turn begins
  EXPECT_EQ(camera.rotY, 45.0f);
  video.Step(false, 1.0f);  // t = 2
  // One second of turning adds 180 degrees to the starting 45.
  EXPECT_EQ(camera.rotY, 225.0f);
  video.Step(false, 0.5f);  // t = 3: moving back in
  EXPECT_FLOAT_EQ(camera.zoom.back(), 0.0f);
  video.Step(false, 0.5f);  // t = 3.5
  // Half a second into the way back the zoom is 0.04, opposite in sign to the -0.02 at t = 0.5 and
  // twice as large.
  EXPECT_FLOAT_EQ(camera.zoom.back(), 0.04f);
  EXPECT_TRUE(video.isAnimating);
  video.Step(false, 0.5f);  // t = 4: done
  EXPECT_FALSE(video.isAnimating);
  EXPECT_TRUE(canvas.Visible());
  // The clock is back at 0, so the next presentation starts from the beginning.
  EXPECT_EQ(video.elapsedTime, 0.0f);
}

TEST_F(InputHelpersTest, PresentationStoppedByTheKeyShowsTheUiAgain) {
  auto& canvas = ui.Root().Add<platform::Widget>("Canvas");
  Video video(services);  // no camera, no controller: nothing to move, nothing sent
  video.canvas = &canvas;
  video.Step(true, 0.1f);
  video.Step(false, 0.1f);
  EXPECT_FALSE(canvas.Visible());
  // The same key flag that starts a presentation ends a running one, here long before the four
  // seconds are over.
  video.Step(true, 0.1f);
  EXPECT_FALSE(video.isAnimating);
  EXPECT_TRUE(canvas.Visible());
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace sparescope::ui
