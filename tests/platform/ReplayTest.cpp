// Replay scripts: reading (errors name the file's line), playing into a Ui through a frame
// loop's event source, and recording what a user did back into a script.

#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/frame/Replay.h"
#include "platform/log/Log.h"
#include "platform/ui/InputRecorder.h"
#include "platform/ui/ReplayPlayer.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// One text holds a script line for every spelling the parser should accept, and each action is
// then formatted and compared with its canonical line. Its 28 lines give 26 actions, since the
// comment and the blank line yield none.
TEST(ReplayScript, ReadsEveryActionAndWritesItBack) {
  const char* text =
      "# a comment\n"
      "click viewer/toolbar/cart\n"
      "  tap catalogue/tiles/tile-3\r\n"
      "\n"
      "click-at 640 360\n"
      "double-click 10 20.5\n"
      "drag 1 2 300 400\n"
      "wheel -3\n"
      "wheel 2 640 360\n"
      "key Shift+Tab\n"
      "key ctrl+a\n"
      "key Enter\n"
      "type  two  spaces Ω\n"
      "wait 0.5\n"
      "wait-ready\n"
      "screenshot out/shot.png\n"
      "expect-text dialog/message/text Saved: 3 parts\n"
      "expect-text message/text A\\nB C:\\\\x\n"
      "texts out/texts.txt\n"
      "quit\n"
      "tap-at 5 6\n"
      "double-tap viewer/view\n"
      "double-tap 540 1170\n"
      "long-press documents/row/0\n"
      "long-press 7 8\n"
      "touch-drag 100 200 300 200\n"
      "pinch 540 1000 0.5\n"
      "pinch 540 1000 2.5 horizontal\n";
  ReplayScript script{"case.txt", {}};
  ASSERT_EQ(ParseReplay(text, script), std::nullopt);
  // Canonical spelling differs from the input in places: indentation and the carriage return go,
  // ctrl+a becomes Ctrl+A, and a pinch without a direction is written as vertical. The double
  // spaces after type must survive, because they belong to the typed text.
  const std::vector<std::string> expected = {"click viewer/toolbar/cart",
                                             "tap catalogue/tiles/tile-3",
                                             "click-at 640 360",
                                             "double-click 10 20.5",
                                             "drag 1 2 300 400",
                                             "wheel -3",
                                             "wheel 2 640 360",
                                             "key Shift+Tab",
                                             "key Ctrl+A",
                                             "key Enter",
                                             "type  two  spaces Ω",
                                             "wait 0.5",
                                             "wait-ready",
                                             "screenshot out/shot.png",
                                             "expect-text dialog/message/text Saved: 3 parts",
                                             "expect-text message/text A\\nB C:\\\\x",
                                             "texts out/texts.txt",
                                             "quit",
                                             "tap-at 5 6",
                                             "double-tap viewer/view",
                                             "double-tap 540 1170",
                                             "long-press documents/row/0",
                                             "long-press 7 8",
                                             "touch-drag 100 200 300 200",
                                             "pinch 540 1000 0.5 vertical",
                                             "pinch 540 1000 2.5 horizontal"};
  // An assertion that stops the test, because the loop below indexes the actions by the size of
  // the expected list.
  ASSERT_EQ(script.actions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(FormatReplayAction(script.actions[i]), expected[i]);
    // What is written reads back to the same line.
    ReplayScript again{"again", {}};
    // The single line has no line break at its end, so this also shows that an unterminated last
    // line is read.
    ASSERT_EQ(ParseReplay(expected[i], again), std::nullopt) << expected[i];
    EXPECT_EQ(FormatReplayAction(again.actions.at(0)), expected[i]);
  }
  // Lines count from 1 and include those that give no action: the tap is the second action but
  // stands on the third line, after the comment and the click.
  EXPECT_EQ(script.actions[1].line, 3);
  // Compares the whole modifier mask, so a stray extra modifier would fail as well as a missing
  // Shift.
  EXPECT_EQ(script.actions[7].modifiers, unsigned(MODIFIER_SHIFT));
  EXPECT_EQ(script.actions[7].key, Key::Tab);
  EXPECT_EQ(script.actions[15].text, "A\nB C:\\x");  // a line break and one backslash
}

// Each bad line is put into an otherwise good script, and the whole message is compared, prefix
// included. Changing the wording of a parse error therefore means changing this table too.
TEST(ReplayScript, ABadLineNamesTheFileAndLine) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Besides missing and surplus arguments the table covers numbers that parse but are not usable:
  // nan as a coordinate, 1e9 wheel steps, a negative wait and a pinch factor of 0. Half a
  // coordinate pair, as in "wheel 1 5", is an error and is not ignored.
  const Case cases[] = {
      {"jump 3", "unknown action \"jump\""},
      {"click", "click needs a control's name"},
      {"click a b", "click takes no more than its arguments: \"b\""},
      {"double-click 10", "double-click needs X Y in window pixels"},
      {"click-at 10 y", "click-at needs X Y in window pixels"},
      {"click-at 10 20 30", "click-at takes no more than its arguments: \"30\""},
      {"drag 1 2 3 x", "drag needs X1 Y1 X2 Y2 in window pixels"},
      {"drag 1 2 3 nan", "drag needs X1 Y1 X2 Y2 in window pixels"},
      {"wheel", "wheel needs a number of steps within -1000..1000"},
      {"wheel 1e9", "wheel needs a number of steps within -1000..1000"},
      {"wheel 1 5", "wheel takes X Y in window pixels after the steps"},
      {"key", "key needs a key's name"},
      {"key Hyper+A", "unknown modifier \"Hyper\" in Hyper+A"},
      {"key Sift", "unknown key \"Sift\""},
      {"type", "type needs the text to type"},
      {"wait -1", "wait needs a number of seconds"},
      {"wait soon", "wait needs a number of seconds"},
      {"wait-ready now", "wait-ready takes no more than its arguments: \"now\""},
      {"screenshot", "screenshot needs a file name"},
      {"expect-text", "expect-text needs a control's name and a text"},
      {"tap-at 5", "tap-at needs X Y in window pixels"},
      {"double-tap", "double-tap needs a control's name or X Y in window pixels"},
      {"long-press 7 y", "long-press needs a control's name or X Y in window pixels"},
      {"long-press a b", "long-press takes no more than its arguments: \"b\""},
      {"touch-drag 1 2 3", "touch-drag needs X1 Y1 X2 Y2 in window pixels"},
      {"pinch 1 2", "pinch needs a FACTOR within 0.05..20 after X Y"},
      {"pinch 1 2 0", "pinch needs a FACTOR within 0.05..20 after X Y"},
      {"pinch 1 2 2 diagonal",
       "pinch takes vertical or horizontal after the factor, not \"diagonal\""},
      {"pinch 1 2 2 vertical x", "pinch takes no more than its arguments: \"x\""},
      {"texts", "texts needs a file name"},
  };
  for (const Case& c : cases) {
    ReplayScript script{"bad.txt", {}};
    // The bad line comes third, after a click and a blank line, hence the 3 in the prefix. The
    // quit after it would make a second action if parsing went on past the error, so a count of
    // one shows that it stops there.
    const std::string text = std::string("click fine/first\n\n") + c.line + "\nquit\n";
    const auto error = ParseReplay(text, script);
    ASSERT_TRUE(error.has_value()) << c.line;
    EXPECT_EQ(*error, std::string("bad.txt:3: ") + c.error);
    // The lines before the bad one were read.
    EXPECT_EQ(script.actions.size(), 1u) << c.line;
  }
}

// A dialog with a field and two buttons, run by a frame loop whose event source is the
// player, as the application runs it.
struct Screen {
  Ui ui;
  // Declared before the loop because members are built in declaration order and the loop's
  // constructor takes the clock. Being destroyed in reverse order, the loop also goes before the
  // clock and the Ui.
  ManualClock clock{1.0 / 60.0};
  FrameLoop loop{clock};
  // Set by the constructor to widgets living in the Ui's tree, so both are good only as long as
  // those widgets are.
  Widget* dialog = nullptr;
  InputField* field = nullptr;
  // Gets the field's text once per press of OK, so its size tells how often the button was pressed
  // and its entries what was in the field then.
  std::vector<std::string> saved;

  // The sleeper and the click handler both capture this, so a Screen has to stay where it was
  // built: a copy or a move would leave them pointing at the old object.
  Screen() {
    // Sleeping only moves the manual clock on, so half a minute of script time costs no real
    // waiting and every run sees the same times.
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
    // The input and the Ui must agree on the size: script pixels count from the top of the window
    // while Ui positions count from the bottom, so the height enters each conversion.
    loop.GetInput().SetViewSize(800, 600);
    ui.SetViewSize(800, 600);
    loop.Add<UiComponent>(ui);
    auto& window = ui.Root().Add<Widget>("Dialog");
    window.SetSize({400, 300});
    window.SetBackground(Color(1, 1, 1, 1));
    dialog = &window;
    auto& input = window.Add<InputField>("Name");
    input.SetAutomationName("test/dialog/name");
    input.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 50}, {300, 40}));
    field = &input;
    auto& ok = window.Add<Button>("Ok", "OK");
    ok.SetAutomationName("test/dialog/ok");
    ok.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {-80, -80}, {120, 40}));
    // Stores the text before hiding the dialog. Tests rely on the hiding as well: a second click
    // on the button has to fail because it is no longer shown.
    ok.SetClickHandler([this](Button&) {
      saved.push_back(field->Text());
      dialog->SetVisible(false);
    });
    auto& label = window.Add<Label>("Title", "Save as");
    label.SetAutomationName("test/dialog/title");
    label.SetLayout(RectLayout::Fixed({0.5f, 1.0f}, {0, -10}, {300, 40}));
  }

  // Time moves first, so the frame that follows already sees the new time. With the clock made
  // above this is 1/60 s a call, and 60 calls make a second.
  void Step() {
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }

  // Runs the script to its end (at most a minute of frames); returns the player's error.
  std::optional<std::string> Play(const std::string& text, ReplayHost host = {}) {
    ReplayScript script{"play.txt", {}};
    // EXPECT and not ASSERT, since gtest's fatal assertions can only return from functions without
    // a result and this one returns the player's error.
    EXPECT_EQ(ParseReplay(text, script), std::nullopt);
    ReplayPlayer player(ui, std::move(script), std::move(host), nullptr);
    // The loop gets a pointer to a local player, so it must be taken back before this function
    // returns. That also lets a test call Play again on the same Screen.
    loop.SetEventSource(&player);
    // 3600 frames of 1/60 s are the minute. Three things end the loop: a finished player, which
    // includes one stopped by an error, a quit request, or the cap.
    for (int frame = 0; frame < 3600 && !player.Finished() && !loop.QuitRequested(); ++frame) {
      Step();
    }
    // One frame more after the last action, with the player still attached, so that the interface
    // can respond to what was played before a test looks at it.
    Step();
    loop.SetEventSource(nullptr);
    // Fails when the frame cap ended the loop, so a script that hangs is not taken for one that
    // passed.
    EXPECT_TRUE(player.Finished() || loop.QuitRequested());
    return player.Error();
  }
};

TEST(ReplayPlayer, ClicksAndTypesThroughADialog) {
  Screen s;
  // The field goes from "Pump 7" through "Pump " to "Pump 8": Backspace takes one character and
  // the second type appends instead of replacing. The expect-text lines are checks too, as a
  // mismatch would come back as the error.
  const auto error = s.Play(
      "expect-text test/dialog/title Save as\n"
      "click test/dialog/name\n"
      "type Pump 7\n"
      "key Backspace\n"
      "type 8\n"
      "expect-text test/dialog/name Pump 8\n"
      "wait 0.5\n"
      "click test/dialog/ok\n"
      "quit\n");
  EXPECT_EQ(error, std::nullopt);
  // Comparing the whole list shows that the button was pressed exactly once, with the edited text.
  EXPECT_EQ(s.saved, std::vector<std::string>{"Pump 8"});
  EXPECT_FALSE(s.dialog->Visible());
  EXPECT_TRUE(s.loop.QuitRequested());
}

TEST(ReplayPlayer, ClickAtPressesWhateverIsAtThePixel) {
  Screen s;
  // No frame has run yet, so the layout is brought up to date by hand before the button's
  // rectangle is read.
  s.ui.RefreshLayout();
  // Ui rectangles have their origin at the bottom and script pixels at the top, so the centre is
  // turned around within the window's height of 600 before it goes into the script.
  const glm::vec2 ok = UiToTopLeft(s.dialog->Find("Ok")->Rect().Center(), 600.0f);
  char line[64];
  std::snprintf(line, sizeof line, "click-at %g %g\n", ok.x, ok.y);
  // A click beside the dialog does nothing; one on the button's pixel presses it.
  EXPECT_EQ(s.Play(std::string("click-at 2 2\n") + line), std::nullopt);
  // A single entry means that only the second click reached the button.
  EXPECT_EQ(s.saved, std::vector<std::string>{""});
  EXPECT_FALSE(s.dialog->Visible());
}

TEST(ReplayPlayer, WritesTheTextsOfTheShownControls) {
  Screen s;
  // A hidden label with a text of its own. It is missing from the expected output, which shows
  // that the writer leaves out controls that are not shown.
  auto& hidden = s.dialog->Add<Label>("Hidden", "not shown");
  hidden.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {100, 20}));
  hidden.SetVisible(false);
  // Has no automation name, so its line starts with the tab. Its text holds a line break, a tab
  // and a backslash, which must be escaped to keep the output at one line per control and one tab
  // between name and text.
  auto& note = s.dialog->Add<Label>("Note", "two\nlines\tand \\");
  note.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 100}, {100, 40}));
  const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "replay-texts.txt";
  EXPECT_EQ(s.Play("click test/dialog/name\ntype Pump\ntexts " + file.string() + "\n"),
            std::nullopt);
  // Read only after Play has returned, when the script's texts action has run.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Depth first in child order; the button's caption comes from its label child as well.
  EXPECT_EQ(text.str(),
            "test/dialog/name\tPump\n"
            "test/dialog/ok\tOK\n"
            "\tOK\n"
            "test/dialog/title\tSave as\n"
            "\ttwo\\nlines\\tand \\\\\n");
  std::filesystem::remove(file);
  EXPECT_EQ(s.Play("texts " + file.string() + "/x.txt\n"),
            std::optional<std::string>("play.txt:1: the texts could not be written to " +
                                       file.string() + "/x.txt"));
}

TEST(ReplayPlayer, FailuresNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  // The first case fails on its second line and so shows that the number is that of the failing
  // action. In the third the first click succeeds and hides the dialog, which is why the same
  // click fails the next time.
  const Case cases[] = {
      {"click test/dialog/name\nclick test/dialog/none\n",
       "play.txt:2: no control is named test/dialog/none"},
      {"expect-text test/dialog/title Load\n",
       "play.txt:1: test/dialog/title shows \"Save as\", not \"Load\""},
      {"click test/dialog/ok\nclick test/dialog/ok\n", "play.txt:2: test/dialog/ok is not shown"},
      {"wait-ready\n", "play.txt:1: the screen was not ready after 1 s"},
      {"screenshot x.png\n", "play.txt:1: the screenshot x.png could not be written"},
  };
  for (const Case& c : cases) {
    // A fresh Screen for each case, because a script may leave the dialog hidden.
    Screen s;
    ReplayHost host;
    // Never ready, with a timeout of one second, so wait-ready has to give up and name that second
    // in its message. The other cases do not wait for readiness and are not held up by it.
    host.ready = [] { return false; };
    host.readyTimeout = 1.0;
    EXPECT_EQ(s.Play(c.script, host), std::optional<std::string>(c.error)) << c.script;
  }
  // A control under another widget is not clicked through it.
  Screen s;
  // Added to the root after the dialog and stretched over the whole view, so it lies on top of the
  // button. It is partly transparent, yet a control that can be seen through it still counts as
  // covered.
  auto& cover = s.ui.Root().Add<Widget>("Cover");
  cover.SetLayout(RectLayout::Stretch());
  cover.SetBackground(Color(0, 0, 0, 0.3f));
  cover.SetAutomationName("test/cover");
  EXPECT_EQ(s.Play("click test/dialog/ok\n"),
            std::optional<std::string>("play.txt:1: test/dialog/ok is covered by test/cover"));
  // The refused click must not have reached the button either.
  EXPECT_TRUE(s.saved.empty());
}

// Keeps, frame by frame, the fingers the input snapshot reports.
class TouchLog : public Component {
 public:
  // Holds copies of the touches, because the input's snapshot changes from frame to frame.
  struct Frame {
    double time = 0.0;
    std::vector<Touch> touches;
  };
  // Copies every finger of the current frame together with the clock's unscaled time, and drops
  // frames without fingers. Indexes into the log therefore count only frames with a touch, and the
  // pause between two taps does not appear in it.
  void Update() override {
    Frame frame{Loop().GetClock().UnscaledTime(), {}};
    for (std::size_t i = 0; i < Loop().GetInput().TouchCount(); ++i) {
      frame.touches.push_back(Loop().GetInput().GetTouch(i));
    }
    if (!frame.touches.empty()) {
      frames.push_back(std::move(frame));
    }
  }
  std::vector<Frame> frames;
};

// Each action is played on its own Screen and the logged fingers are handed to that action's
// check. The frame counts pin the shape of a gesture: a tap takes two frames with a finger, a drag
// or a pinch ten.
TEST(ReplayPlayer, TouchActionsPutFingersDownAsTheWindowSystemWould) {
  struct Case {
    const char* line;
    std::function<void(const std::vector<TouchLog::Frame>&)> check;
  };
  const float top = 599.0f;  // the snapshot's y of window row 0
  const Case cases[] = {
      {"tap-at 20 30",
       [&](const auto& frames) {
         // A finger is still reported in the frame in which it lifts, so a tap is one Began and
         // one Ended frame. A fatal assertion here returns from the lambda only, in time to keep
         // the indexing below within range.
         ASSERT_EQ(frames.size(), 2u);
         EXPECT_EQ(frames[0].touches.at(0).phase, TouchPhase::Began);
         // Window row 30 is 599 - 30 = 569 in the snapshot, whose y grows upwards.
         EXPECT_EQ(frames[0].touches.at(0).position, glm::vec2(20.0f, top - 30.0f));
         EXPECT_EQ(frames[1].touches.at(0).phase, TouchPhase::Ended);
       }},
      {"double-tap 20 30",
       [&](const auto& frames) {
         // Two taps of two frames each: frames 0 and 1 are the first, 2 and 3 the second. Frames
         // between them without a finger were not logged.
         ASSERT_EQ(frames.size(), 4u);
         EXPECT_EQ(frames[0].touches.at(0).tapCount, 1);
         EXPECT_EQ(frames[2].touches.at(0).phase, TouchPhase::Began);
         EXPECT_EQ(frames[2].touches.at(0).tapCount, 2) << "the second tap counts as such";
         for (const auto& frame : frames) {
           EXPECT_EQ(frame.touches.size(), 1u) << "one finger at a time";
         }
       }},
      {"long-press 20 30",
       [&](const auto& frames) {
         // The number of frames depends on how long the press lasts, so only a minimum is asked
         // for: down, at least one frame held still, and up. The duration itself is checked from
         // the times.
         ASSERT_GE(frames.size(), 3u);
         EXPECT_EQ(frames.front().touches.at(0).phase, TouchPhase::Began);
         EXPECT_EQ(frames[1].touches.at(0).phase, TouchPhase::Stationary);
         EXPECT_EQ(frames.back().touches.at(0).phase, TouchPhase::Ended);
         EXPECT_GE(frames.back().time - frames.front().time, LONG_PRESS_SECONDS);
       }},
      {"touch-drag 100 200 300 250",
       [&](const auto& frames) {
         // Frame 0 puts the finger down, frame 8 has it at the end point and frame 9 lifts it. The
         // target is thus reached while the finger is still down.
         ASSERT_EQ(frames.size(), 10u);
         EXPECT_EQ(frames[1].touches.at(0).phase, TouchPhase::Moved);
         EXPECT_EQ(frames[8].touches.at(0).position, glm::vec2(300.0f, top - 250.0f));
         EXPECT_EQ(frames[9].touches.at(0).phase, TouchPhase::Ended);
       }},
      {"pinch 400 300 2 horizontal",
       [&](const auto& frames) {
         ASSERT_EQ(frames.size(), 10u);
         for (const auto& frame : frames) {
           ASSERT_EQ(frame.touches.size(), 2u);
           EXPECT_EQ(frame.touches[0].position.y, frame.touches[1].position.y) << "side by side";
         }
         // Signed, not absolute: it also requires the second finger to be to the right of the
         // first.
         auto span = [](const TouchLog::Frame& frame) {
           return frame.touches[1].position.x - frame.touches[0].position.x;
         };
         EXPECT_EQ(frames[0].touches[0].phase, TouchPhase::Began);
         EXPECT_EQ(frames[0].touches[1].phase, TouchPhase::Began);
         EXPECT_FLOAT_EQ(span(frames[0]), PINCH_SPAN);
         EXPECT_FLOAT_EQ(span(frames[8]), 2.0f * PINCH_SPAN);
         // The two x add up to twice the centre, 2 * 400 = 800, so the fingers spread evenly to
         // both sides of the pixel.
         EXPECT_FLOAT_EQ(frames[8].touches[0].position.x + frames[8].touches[1].position.x, 800.0f)
             << "about the pixel";
       }},
      {"pinch 400 300 0.5",
       [&](const auto& frames) {
         ASSERT_EQ(frames.size(), 10u);
         // No direction was given, so this is the vertical default: equal x, and a distance in y
         // that shrinks to half the starting span. The distance is taken absolute because either
         // finger may be the upper one.
         EXPECT_EQ(frames[8].touches[0].position.x, frames[8].touches[1].position.x)
             << "one above the other";
         EXPECT_FLOAT_EQ(
             std::fabs(frames[8].touches[1].position.y - frames[8].touches[0].position.y),
             0.5f * PINCH_SPAN);
       }},
  };
  for (const Case& c : cases) {
    // Names the script line in failures reported from inside the checks, which do not know which
    // case they belong to.
    SCOPED_TRACE(c.line);
    Screen s;
    TouchLog& log = s.loop.Add<TouchLog>();
    EXPECT_EQ(s.Play(std::string(c.line) + "\n"), std::nullopt);
    c.check(log.frames);
  }
}

// Runs the player by hand because Play does not switch it to touch only. The script ends in a
// mouse click on purpose: its three touch lines must work and the fourth must stop the player with
// an error.
TEST(ReplayPlayer, OnATouchScreenFingersPressControlsAndMouseActionsFail) {
  Screen s;
  s.loop.GetInput().SetTouchOnly(true);
  ReplayScript script{"touch.txt", {}};
  ASSERT_EQ(ParseReplay("tap test/dialog/name\ntype Gear\ntap test/dialog/ok\n"
                        "click test/dialog/ok\n",
                        script),
            std::nullopt);
  ReplayPlayer player(s.ui, std::move(script), {}, nullptr);
  // The input and the player are switched separately: one governs what the snapshot reports, the
  // other which actions the player accepts.
  player.SetTouchOnly(true);
  s.loop.SetEventSource(&player);
  for (int frame = 0; frame < 600 && !player.Finished(); ++frame) {
    s.Step();
  }
  s.loop.SetEventSource(nullptr);
  EXPECT_EQ(s.saved, std::vector<std::string>{"Gear"}) << "the taps focused, typed and pressed";
  // No pointer stays behind where the finger lifted: nothing hovered, no tooltip.
  s.dialog->SetVisible(true);
  // The dialog was hidden by the tap on OK, so it is shown again to give a leftover pointer
  // something to hover.
  s.dialog->Find("Ok")->SetTooltip("Save the name");
  for (int frame = 0; frame < 60; ++frame) {
    s.Step();
  }
  EXPECT_EQ(s.ui.Hovered(), nullptr);
  EXPECT_EQ(s.ui.TooltipShown(), nullptr);
  // A mouse left there would show it (the same place, no touch-only input).
  s.loop.GetInput().SetTouchOnly(false);
  const glm::vec2 ok = UiToTopLeft(s.dialog->Find("Ok")->Rect().Center(), 600.0f);
  // The counter-check: with a mouse at the button's centre the same 60 frames do bring up the
  // tooltip, so its absence above was not just a matter of waiting too briefly.
  s.loop.InjectEvent(MouseMoveEvent{ok.x, ok.y});
  for (int frame = 0; frame < 60; ++frame) {
    s.Step();
  }
  EXPECT_EQ(s.ui.TooltipShown(), s.dialog->Find("Ok"));
  EXPECT_EQ(player.Error(),
            std::optional<std::string>("touch.txt:4: click is a mouse action and this screen "
                                       "takes touch input only (tap, tap-at, double-tap, "
                                       "long-press, touch-drag, pinch)"));
}

// Feeds made-up user events to the recorder and the interface alike, then compares the recorded
// lines. Several events fold into one line, so the order and the spacing of the frames below
// matter.
TEST(InputRecorder, WritesWhatTheUserDidAsAScriptThatPlaysBack) {
  Screen s;
  InputRecorder recorder(s.ui, nullptr);
  auto step = [&](std::vector<InputEvent> events) {
    for (const InputEvent& event : events) {
      // The recorder sees an event before the loop does, so the interface is still in the state
      // the user acted on. All events of one call then share a single frame.
      recorder.Observe(event);
      s.loop.InjectEvent(event);
    }
    s.Step();
  };
  // One frame before any rectangle is read, so that the layout has been computed.
  s.Step();
  const glm::vec2 field = UiToTopLeft(s.field->Rect().Center(), 600);
  step({MouseMoveEvent{field.x, field.y},
        MouseButtonEvent{MouseButton::Left, true, field.x, field.y}});
  step({MouseButtonEvent{MouseButton::Left, false, field.x, field.y}});
  // Thirty frames are half a second, which becomes "wait 0.5". The gaps of a frame or so between
  // other events leave no wait line.
  for (int i = 0; i < 30; ++i) {
    step({});
  }
  // Typing arrives as a key and as text, but only the text is recorded: there is no line for the P
  // key, and the two pieces "P" and "ump" join into one "type Pump".
  step({KeyEvent{Key::P, true, false}, TextEvent{"P"}, KeyEvent{Key::P, false, false}});
  step({TextEvent{"ump"}});
  // Shift gets no line of its own and only shows up as the modifier of Tab.
  step({KeyEvent{Key::LeftShift, true, false}, KeyEvent{Key::Tab, true, false}});
  step({KeyEvent{Key::Tab, false, false}, KeyEvent{Key::LeftShift, false, false}});
  // A click on nothing named, a drag, and two quick clicks.
  step({MouseMoveEvent{5, 5}, MouseButtonEvent{MouseButton::Left, true, 5, 5}});
  step({MouseButtonEvent{MouseButton::Left, false, 5, 5}});
  for (int i = 0; i < 30; ++i) {
    step({});
  }
  step({MouseButtonEvent{MouseButton::Left, true, 10, 10}});
  // Pressed at 10 10 and released at 100 200, so the pair becomes a drag from the first place to
  // the second.
  step({MouseMoveEvent{100, 200}, MouseButtonEvent{MouseButton::Left, false, 100, 200}});
  step({MouseButtonEvent{MouseButton::Left, true, 700, 20}});
  step({MouseButtonEvent{MouseButton::Left, false, 700, 20}});
  // One frame after the last release and only two pixels away, so both clicks become one
  // double-click, written with the place of the first.
  step({MouseButtonEvent{MouseButton::Left, true, 702, 21}});
  step({MouseButtonEvent{MouseButton::Left, false, 702, 21}});
  // The event carries no position, so the recorded line takes the last known one, 702 21 from the
  // click before.
  step({MouseWheelEvent{0, -2}});
  step({QuitEvent{}});
  // Ends the recording before its lines are read.
  recorder.Close();
  const std::vector<std::string> expected = {
      "click test/dialog/name", "wait 0.5", "type Pump",          "key Shift+Tab",
      "click-at 5 5",           "wait 0.5", "drag 10 10 100 200", "double-click 700 20",
      "wheel -2 702 21",        "quit"};
  EXPECT_EQ(recorder.Lines(), expected);
  // The recording is a script.
  std::string text;
  for (const std::string& line : recorder.Lines()) {
    text += line + "\n";
  }
  ReplayScript script{"recorded", {}};
  EXPECT_EQ(ParseReplay(text, script), std::nullopt);
  // Every recorded line gives exactly one action, so none was lost or read as a comment.
  EXPECT_EQ(script.actions.size(), expected.size());
}

// The same round for a touch screen: taps, double taps and drags get their touch spelling, with a
// control's name where the finger hit a named one and pixels elsewhere.
TEST(InputRecorder, WritesFingersAsTouchActions) {
  Screen s;
  InputRecorder recorder(s.ui, nullptr);
  auto step = [&](std::vector<InputEvent> events) {
    for (const InputEvent& event : events) {
      recorder.Observe(event);
      s.loop.InjectEvent(event);
    }
    s.Step();
  };
  s.Step();
  const glm::vec2 ok = UiToTopLeft(s.dialog->Find("Ok")->Rect().Center(), 600);
  step({TouchEvent{1, TouchPhase::Began, ok.x, ok.y}});
  // Lifting on the button is what presses it and hides the dialog. The recorder has observed the
  // touch before that frame runs, and its line names the button.
  step({TouchEvent{1, TouchPhase::Ended, ok.x, ok.y}});
  for (int i = 0; i < 30; ++i) {
    step({});
  }
  // Beside the dialog: a tap, two quick taps, and a drag with a second finger that is left out.
  step({TouchEvent{1, TouchPhase::Began, 5, 5}});
  step({TouchEvent{1, TouchPhase::Ended, 5, 5}});
  for (int i = 0; i < 30; ++i) {
    step({});
  }
  step({TouchEvent{2, TouchPhase::Began, 700, 20}});
  step({TouchEvent{2, TouchPhase::Ended, 700, 20}});
  // A new finger id, as each touch may have, and a place one pixel off. The two taps still count
  // as one double tap at the place of the first.
  step({TouchEvent{3, TouchPhase::Began, 701, 21}});
  step({TouchEvent{3, TouchPhase::Ended, 701, 21}});
  step({TouchEvent{4, TouchPhase::Began, 10, 10}, TouchEvent{5, TouchPhase::Began, 50, 10}});
  // Finger 4 came down first and alone decides the line, from 10 10 to 100 200. Finger 5 moves at
  // the same time but adds neither a drag nor a pinch.
  step({TouchEvent{4, TouchPhase::Moved, 100, 200}, TouchEvent{5, TouchPhase::Moved, 90, 10}});
  step({TouchEvent{4, TouchPhase::Ended, 100, 200}, TouchEvent{5, TouchPhase::Ended, 90, 10}});
  step({QuitEvent{}});
  recorder.Close();
  const std::vector<std::string> expected = {
      "tap test/dialog/ok",       "wait 0.5", "tap-at 5 5", "wait 0.6", "double-tap 700 20",
      "touch-drag 10 10 100 200", "quit"};
  EXPECT_EQ(recorder.Lines(), expected);
}

}  // namespace
}  // namespace sparescope::platform
