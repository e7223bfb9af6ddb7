/*
 * Feeds hand-made raw events to an Input object frame by frame and checks the state it reports
 * afterwards. The fixture keeps a simulated clock, so nothing here sleeps: each frame advances the
 * time by a chosen step and hands the time and that frame's events to BeginFrame. Queries then
 * describe the latest frame, so a check has to come before the next call to Frame. Pressed,
 * released, wheel and text results last one frame, while held buttons, held keys and touches carry
 * over, which is why many tests run an empty frame to see what remains.
 */
#include "platform/frame/Input.h"

#include "platform/frame/InputEvent.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// With a height of 600 the raw rows run from 0 at the top to 599 at the bottom. The literal 599
// values in the flip test depend on this number.
constexpr int VIEW_WIDTH = 800;
constexpr int VIEW_HEIGHT = 600;

// GoogleTest builds a new fixture for each test, so no held key, touch or clock value leaks from
// one test to the next.
class InputTest : public ::testing::Test {
 protected:
  // The flip of y needs the view height, so the size is set before a test can send its first
  // event.
  InputTest() { input.SetViewSize(VIEW_WIDTH, VIEW_HEIGHT); }
  // One frame, dt seconds after the previous one, with these raw events.
  void Frame(std::initializer_list<InputEvent> events = {}, double dt = 1.0 / 60.0) {
    // BeginFrame receives an absolute time, not a step. The first default frame is therefore at
    // 1/60 s, and a dt of 0 gives two frames at the same moment, which the tap test uses.
    now += dt;
    const std::vector<InputEvent> list(events);
    input.BeginFrame(now, list);
  }
  // A raw y (top-left origin) as the snapshot reports it.
  static float Up(float rawY) { return static_cast<float>(VIEW_HEIGHT - 1) - rawY; }

  Input input;
  double now = 0.0;
};

TEST_F(InputTest, PositionsAreFlippedToTheBottomLeftOrigin) {
  struct Case {
    float rawY;
    float expectedY;
  };
  for (const Case c : {Case{0.0f, 599.0f}, Case{599.0f, 0.0f}, Case{100.5f, 498.5f}}) {
    // Event order matters within a frame: the touch comes after the mouse move, so its x of 30
    // replaces the 12.
    Frame({MouseMoveEvent{12.0f, c.rawY}, TouchEvent{1, TouchPhase::Began, 30.0f, c.rawY}});
    EXPECT_EQ(input.MousePosition().x, 30.0f) << "the touch moved the mouse last";
    ASSERT_EQ(input.TouchCount(), 1u);
    EXPECT_EQ(input.GetTouch(0).position.y, c.expectedY);
    // Here the order is reversed, and the mouse move after the touch's end has the last word.
    Frame({TouchEvent{1, TouchPhase::Ended, 30.0f, c.rawY}, MouseMoveEvent{12.0f, c.rawY}});
    EXPECT_EQ(input.MousePosition(), glm::vec2(12.0f, c.expectedY));
    // An ended touch is still listed in the frame of its end. This empty frame drops it, so the
    // next case can begin id 1 again and find exactly one touch.
    Frame();
  }
  // A resize changes the flip from the next event on.
  Frame({ResizeEvent{400, 300}, MouseMoveEvent{0.0f, 0.0f}});
  EXPECT_TRUE(input.Resized());
  // The resize precedes the move in the same list, so the new height already applies: 300 - 1 - 0
  // = 299.
  EXPECT_EQ(input.MousePosition().y, 299.0f);
}

// Walks each button through four frames: press, no event, release, no event. The empty frames show
// that pressed and released each last one frame, while held persists without new events.
TEST_F(InputTest, ButtonsArePressedInTheirFirstFrameThenHeldThenReleased) {
  for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    SCOPED_TRACE(static_cast<int>(button));
    Frame({MouseButtonEvent{button, true, 5.0f, 5.0f}});
    EXPECT_TRUE(input.MouseButtonPressed(button));
    EXPECT_TRUE(input.MouseButtonHeld(button));
    EXPECT_FALSE(input.MouseButtonReleased(button));
    EXPECT_TRUE(input.AnyMouseButtonHeld());
    Frame();
    EXPECT_FALSE(input.MouseButtonPressed(button));
    EXPECT_TRUE(input.MouseButtonHeld(button));
    Frame({MouseButtonEvent{button, false, 5.0f, 5.0f}});
    EXPECT_FALSE(input.MouseButtonHeld(button));
    EXPECT_TRUE(input.MouseButtonReleased(button));
    Frame();
    EXPECT_FALSE(input.MouseButtonReleased(button));
    EXPECT_FALSE(input.AnyMouseButtonHeld());
  }
  // A click between two frames: pressed and released in one frame, never held.
  Frame({MouseButtonEvent{MouseButton::Left, true, 1.0f, 1.0f},
         MouseButtonEvent{MouseButton::Left, false, 1.0f, 1.0f}});
  // Both edges are reported although the final state is up, so code that polls once per frame
  // doesn't miss a fast click.
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Left));
  EXPECT_TRUE(input.MouseButtonReleased(MouseButton::Left));
  EXPECT_FALSE(input.MouseButtonHeld(MouseButton::Left));
}

TEST_F(InputTest, WheelAddsUpWithinAFrameAndTheMouseDeltaIsPerFrame) {
  Frame({MouseWheelEvent{0.0f, 1.0f}, MouseWheelEvent{0.5f, 2.0f}, MouseMoveEvent{10.0f, 10.0f}});
  // Both axes are summed over the two events: x is 0 + 0.5 and y is 1 + 2.
  EXPECT_EQ(input.MouseWheel(), glm::vec2(0.5f, 3.0f));
  Frame({MouseMoveEvent{14.0f, 7.0f}});
  EXPECT_EQ(input.MouseWheel(), glm::vec2(0.0f));
  // The raw y falls from 10 to 7, which is upward on screen, so the flipped delta is +3. The x
  // delta is 14 - 10 = 4.
  EXPECT_EQ(input.MouseDelta(), glm::vec2(4.0f, 3.0f));
  Frame();
  EXPECT_EQ(input.MouseDelta(), glm::vec2(0.0f));
}

TEST_F(InputTest, KeysModifiersAndText) {
  // Two separate text events in one frame are joined in their order of arrival, with their bytes
  // unchanged. Tab counts as a key press but adds no modifier bit.
  Frame({KeyEvent{Key::LeftShift, true}, KeyEvent{Key::Tab, true}, TextEvent{"G"},
         TextEvent{"\xC3\xBC"}});
  EXPECT_TRUE(input.ShiftHeld());
  EXPECT_TRUE(input.KeyPressed(Key::Tab));
  EXPECT_TRUE(input.AnyKeyPressed());
  EXPECT_EQ(input.Modifiers(), MODIFIER_SHIFT);
  EXPECT_EQ(input.Text(), "G\xC3\xBC");

  // Key repetition of a held key is no new press.
  Frame({KeyEvent{Key::Tab, true, true}, KeyEvent{Key::RightCtrl, true},
         KeyEvent{Key::LeftAlt, true}});
  EXPECT_FALSE(input.KeyPressed(Key::Tab));
  EXPECT_TRUE(input.KeyHeld(Key::Tab));
  // Left shift had no event in this frame and still contributes its bit, because modifiers follow
  // the held keys. Ctrl is set from the right key and Alt from the left one.
  EXPECT_EQ(input.Modifiers(), MODIFIER_SHIFT | MODIFIER_CTRL | MODIFIER_ALT);
  EXPECT_TRUE(input.Text().empty());

  // Changing from one shift key to the other within a frame must not drop the modifier, even
  // though the left key reports its release.
  Frame({KeyEvent{Key::LeftShift, false}, KeyEvent{Key::RightShift, true}});
  EXPECT_TRUE(input.KeyReleased(Key::LeftShift));
  EXPECT_TRUE(input.ShiftHeld()) << "either shift key counts";

  // Losing the focus releases everything: the up events go to another window.
  Frame({FocusEvent{false}});
  EXPECT_FALSE(input.AnyKeyHeld());
  // The focus loss produces a normal release for a key that was held, so code waiting for the
  // release is still told.
  EXPECT_TRUE(input.KeyReleased(Key::Tab));
  EXPECT_EQ(input.Modifiers(), MODIFIER_NONE);
}

// Follows fingers through Began, Stationary, Moved and Ended or Cancelled. The list index is not
// the finger's id: ids 7 and 8 sit at indices 0 and 1.
TEST_F(InputTest, TouchPhasesFollowTheFinger) {
  Frame({TouchEvent{7, TouchPhase::Began, 100.0f, 100.0f}});
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).id, 7);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  Frame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  Frame({TouchEvent{7, TouchPhase::Moved, 104.0f, 100.0f},
         TouchEvent{7, TouchPhase::Moved, 110.0f, 90.0f}});
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  // The delta covers the whole frame, not just the last event: x goes 100, 104, 110, giving 10.
  // The raw y drops from 100 to 90, giving +10 after the flip.
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(10.0f, 10.0f));
  EXPECT_EQ(input.GetTouch(0).position, glm::vec2(110.0f, Up(90.0f)));
  Frame({TouchEvent{8, TouchPhase::Began, 300.0f, 300.0f}});
  ASSERT_EQ(input.TouchCount(), 2u);
  // A finger without an event becomes Stationary with a zero delta, even when another finger is
  // active in the same frame.
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(0.0f));
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
  Frame({TouchEvent{7, TouchPhase::Ended, 112.0f, 90.0f},
         TouchEvent{8, TouchPhase::Cancelled, 300.0f, 300.0f}});
  // Finished touches stay in the list for this one frame, so their last phase and movement can be
  // read: 112 - 110 = 2.
  ASSERT_EQ(input.TouchCount(), 2u);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, glm::vec2(2.0f, 0.0f));
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Cancelled);
  Frame();
  EXPECT_EQ(input.TouchCount(), 0u);

  // Began and ended between two frames: both phases are still seen, one frame each.
  Frame({TouchEvent{9, TouchPhase::Began, 50.0f, 50.0f},
         TouchEvent{9, TouchPhase::Ended, 51.0f, 50.0f}});
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  // This frame has no events of its own. The end held back from the previous frame is delivered
  // now, together with its position of 51.
  Frame();
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, glm::vec2(51.0f, Up(50.0f)));
  Frame();
  EXPECT_EQ(input.TouchCount(), 0u);

  // Events for unknown fingers are ignored.
  Frame({TouchEvent{42, TouchPhase::Moved, 1.0f, 1.0f}, TouchEvent{42, TouchPhase::Ended}});
  // Only Began creates a touch, so neither the move nor the end of id 42 leaves an entry behind.
  EXPECT_EQ(input.TouchCount(), 0u);
}

// A touch continues a tap series only if it starts soon enough and near enough, and if the touch
// before it did not move too far. Each case after the first breaks one of these conditions.
TEST_F(InputTest, TapCountsConsecutiveTapsWithinTheIntervalAndDistance) {
  input.SetMultiTapRule(0.3, 20.0f);
  struct Case {
    const char* what;
    double gap;    // from the first tap's end to the second touch's start
    float offset;  // pixels between the two taps
    float drag;    // how far the first touch moved before it ended
    int expected;  // tap count of the second touch
  };
  const Case cases[] = {
      {"quick and near", 0.2, 5.0f, 0.0f, 2},
      {"too late", 0.5, 5.0f, 0.0f, 1},
      {"too far", 0.2, 50.0f, 0.0f, 1},
      {"first was a drag", 0.2, 5.0f, 60.0f, 1},
  };
  std::int64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 5 seconds before each case exceed the 0.3 second interval, so the first touch starts a
    // new series with a count of 1.
    Frame({TouchEvent{id, TouchPhase::Began, 200.0f, 200.0f}}, 5.0);
    EXPECT_EQ(input.GetTouch(0).tapCount, 1);
    Frame({TouchEvent{id, TouchPhase::Ended, 200.0f + c.drag, 200.0f}}, 0.05);
    // The gap passes in an empty frame and the second touch follows with a dt of 0, so exactly
    // c.gap lies between end and start. The empty frame also removes the ended touch, leaving the
    // new one at index 0.
    Frame({}, c.gap);
    // The second touch is placed relative to where the first one ended. In the drag case it starts
    // at 265, only 5 pixels from the end at 260, so the 60 pixel drag is what resets the count.
    Frame({TouchEvent{id + 1, TouchPhase::Began, 200.0f + c.drag + c.offset, 200.0f}}, 0.0);
    ASSERT_EQ(input.TouchCount(), 1u);
    EXPECT_EQ(input.GetTouch(0).tapCount, c.expected);
    Frame({TouchEvent{id + 1, TouchPhase::Ended, 200.0f + c.drag + c.offset, 200.0f}}, 0.05);
    id += 2;
  }
  // A third quick tap counts on.
  Frame({TouchEvent{100, TouchPhase::Began, 10.0f, 10.0f}}, 5.0);
  Frame({TouchEvent{100, TouchPhase::Ended, 10.0f, 10.0f}}, 0.05);
  // The ids become 102 and 103, since every tap is a new touch. Each starts 0.1 s after the
  // previous end, within the interval.
  for (int tap = 2; tap <= 3; ++tap) {
    Frame({TouchEvent{100 + tap, TouchPhase::Began, 10.0f, 10.0f}}, 0.1);
    EXPECT_EQ(input.GetTouch(0).tapCount, tap);
    Frame({TouchEvent{100 + tap, TouchPhase::Ended, 10.0f, 10.0f}}, 0.05);
  }
}

// The first finger acts as the mouse: it sets the position and holds the left button until it
// lifts. Further fingers change neither.
TEST_F(InputTest, ThePrimaryTouchDrivesTheLeftButtonAndClicksAreCounted) {
  Frame({TouchEvent{1, TouchPhase::Began, 40.0f, 60.0f}});
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Left));
  EXPECT_EQ(input.MousePosition(), glm::vec2(40.0f, Up(60.0f)));
  // The second finger's event comes first in the list, yet finger 1 stays primary because it was
  // already down.
  Frame({TouchEvent{2, TouchPhase::Began, 400.0f, 400.0f},
         TouchEvent{1, TouchPhase::Moved, 45.0f, 60.0f}});
  EXPECT_EQ(input.MousePosition(), glm::vec2(45.0f, Up(60.0f))) << "only the primary touch";
  EXPECT_TRUE(input.MouseButtonHeld(MouseButton::Left));
  Frame({TouchEvent{2, TouchPhase::Ended, 400.0f, 400.0f}});
  EXPECT_TRUE(input.MouseButtonHeld(MouseButton::Left));
  Frame({TouchEvent{1, TouchPhase::Ended, 45.0f, 60.0f}});
  EXPECT_TRUE(input.MouseButtonReleased(MouseButton::Left));

  // With the coupling off, a new touch no longer presses the left button.
  input.SetTouchesAsMouse(false);
  Frame({TouchEvent{3, TouchPhase::Began, 10.0f, 10.0f}}, 1.0);
  EXPECT_FALSE(input.MouseButtonHeld(MouseButton::Left));
  Frame({TouchEvent{3, TouchPhase::Ended, 10.0f, 10.0f}});

  // Clicks: a second press soon and near is a double click, a later one starts again.
  input.SetMultiTapRule(0.4, 10.0f);
  // The count is read between the press and the release frame, because it is 0 in a frame without
  // a press. The release takes 0.01 s, so click(0.2) presses 0.21 s after the previous press and
  // click(0.6) 0.61 s after it, on either side of the 0.4 s limit.
  const auto click = [&](double dt) {
    Frame({MouseButtonEvent{MouseButton::Left, true, 20.0f, 20.0f}}, dt);
    const int count = input.MouseClickCount(MouseButton::Left);
    Frame({MouseButtonEvent{MouseButton::Left, false, 20.0f, 20.0f}}, 0.01);
    return count;
  };
  EXPECT_EQ(click(2.0), 1);
  EXPECT_EQ(click(0.2), 2);
  EXPECT_EQ(click(0.2), 3);
  EXPECT_EQ(click(0.6), 1);
  EXPECT_EQ(input.MouseClickCount(MouseButton::Left), 0) << "no press in this frame";
}

// Reset works in the middle of a frame, after BeginFrame has taken in the events. What is down at
// that moment stays hidden until it goes up and is pressed again.
TEST_F(InputTest, ResetHidesThisFramesInputAndHeldButtonsUntilPressedAgain) {
  Frame({MouseButtonEvent{MouseButton::Left, true, 1.0f, 1.0f}, KeyEvent{Key::A, true},
         MouseWheelEvent{0.0f, 1.0f}, TextEvent{"a"}});
  input.Reset();
  EXPECT_FALSE(input.MouseButtonPressed(MouseButton::Left));
  EXPECT_FALSE(input.MouseButtonHeld(MouseButton::Left));
  EXPECT_FALSE(input.KeyHeld(Key::A));
  EXPECT_EQ(input.MouseWheel(), glm::vec2(0.0f));
  EXPECT_TRUE(input.Text().empty());
  Frame();
  EXPECT_FALSE(input.MouseButtonHeld(MouseButton::Left)) << "still ignored";
  EXPECT_FALSE(input.AnyKeyHeld());
  Frame({MouseButtonEvent{MouseButton::Left, false, 1.0f, 1.0f}});
  EXPECT_FALSE(input.MouseButtonReleased(MouseButton::Left)) << "its release is hidden too";
  Frame({MouseButtonEvent{MouseButton::Left, true, 1.0f, 1.0f}});
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Left));
  // Key A never got an up event, unlike the mouse button, so it is still waiting for one.
  EXPECT_FALSE(input.KeyHeld(Key::A)) << "a key held through the reset stays hidden";
}

TEST_F(InputTest, TouchOnlyIgnoresTheMouseButFingersStillDriveIt) {
  // The capture has to exist before the first ignored event, or the single log line would be
  // missed.
  LogCapture log;
  input.SetTouchOnly(true);
  Frame({MouseMoveEvent{100.0f, 100.0f}, MouseButtonEvent{MouseButton::Left, true, 100.0f, 100.0f},
         MouseWheelEvent{0.0f, 3.0f}});
  EXPECT_FALSE(input.MouseButtonHeld(MouseButton::Left));
  EXPECT_EQ(input.MouseWheel(), glm::vec2(0.0f));
  // No mouse event has been accepted yet, so the position is still the initial zero, not a flipped
  // value.
  EXPECT_EQ(input.MousePosition(), glm::vec2(0.0f));
  Frame({MouseButtonEvent{MouseButton::Left, false, 100.0f, 100.0f}});
  EXPECT_FALSE(input.MouseButtonReleased(MouseButton::Left));
  const auto lines = log.Lines();
  // Four mouse events have been ignored by now: a move, a press, a wheel step and a release.
  // Exactly one matching line shows that the message is not repeated; lines about other things
  // don't count.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("touch input only, the mouse is ignored") !=
                                   std::string::npos;
                          }),
            1)
      << "one line for the first ignored event";

  // A finger still presses the left button the UI reads, and keys still arrive.
  Frame({TouchEvent{1, TouchPhase::Began, 40.0f, 60.0f}, KeyEvent{Key::A, true, false}});
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Left));
  EXPECT_EQ(input.MousePosition(), glm::vec2(40.0f, Up(60.0f)));
  EXPECT_TRUE(input.KeyPressed(Key::A));
  Frame({TouchEvent{1, TouchPhase::Ended, 40.0f, 60.0f}});
  EXPECT_TRUE(input.MouseButtonReleased(MouseButton::Left));

  input.SetTouchOnly(false);
  Frame({MouseMoveEvent{10.0f, 10.0f}});
  // Mouse events take effect again as soon as the mode is off: the raw y of 10 becomes 589.
  EXPECT_EQ(input.MousePosition(), glm::vec2(10.0f, Up(10.0f)));
}

}  // namespace
}  // namespace sparescope::platform
