/*
 * Checks the message window that shows a text for a given time above a shrinking bar. The fixture
 * builds the window with its text and bar over a button that fills the screen, hands them to the
 * component and runs one frame so that everything is laid out and hidden. Tests then call Show,
 * let time pass with Wait or tap the window, and read the widgets and the component's fields. The
 * button's click count tells whether a tap got past the message.
 */
#include "ui/TimedMessage.h"

#include "UiFixture.h"

namespace sparescope::ui {
namespace {

using platform::Button;
using platform::Label;
using platform::RectLayout;
using platform::Widget;

class TimedMessageTest : public UiTest {
 protected:
  TimedMessageTest() {
    below = &ui.Root().Add<Button>("Below", "Under the message");
    below->SetLayout(RectLayout::Stretch());
    below->OnClick().Add([this](Button&) { ++belowClicks; });
    window = &ui.Root().Add<Widget>("Message");
    window->SetBackground(platform::Color(0.1f, 0.1f, 0.1f, 0.9f));
    text = &window->Add<Label>("Text");
    text->SetLayout(RectLayout::Stretch());
    bar = &window->Add<Widget>("Bar");
    bar->SetLayout(RectLayout::Fixed({0, 0}, {0, 0}, {0, 4}));

    message = &loop.Add<TimedMessage>(ui);
    message->rtWindow = window;
    // The same widget serves as the window that is sized and as the one whose alpha and input are
    // switched.
    message->cg = window;
    message->txt = text;
    message->rtProgress = bar;
    loop.Add<platform::UiComponent>(ui);
    Frame();
  }

  Button* below = nullptr;
  int belowClicks = 0;
  Widget* window = nullptr;
  Label* text = nullptr;
  Widget* bar = nullptr;
  TimedMessage* message = nullptr;
};

TEST_F(TimedMessageTest, LaysOutFromTheControlHeightAndStartsHidden) {
  const float h = screen::ScreenInfo::GetCtlHeight();  // 32.1 on 1280 x 720 at 96 dpi
  EXPECT_NEAR(h, 32.126f, 0.01f);
  EXPECT_FLOAT_EQ(message->ctlHeight, 2.0f * h);
  EXPECT_EQ(message->width, 1280);
  // With h at about 32.126 this is 1280 - 128.5, or roughly 1151.5, which is also the width of the
  // window.
  EXPECT_FLOAT_EQ(message->maxProgressWidth, 1280.0f - 4.0f * h);
  EXPECT_EQ(window->Layout().sizeDelta, glm::vec2(1280.0f - 4.0f * h, 3.0f * h));
  EXPECT_FLOAT_EQ(text->FontSize(), 28.0f);
  EXPECT_FALSE(message->isActive);
  // While inactive the window is fully transparent and also takes no input, so it cannot swallow
  // taps meant for the controls below.
  EXPECT_EQ(window->Alpha(), 0.0f);
  EXPECT_FALSE(window->Interactable());
  EXPECT_FALSE(window->BlocksInput());
}

TEST_F(TimedMessageTest, BarShrinksWithTheRemainingTimeAndTheMessageClosesAtTheEnd) {
  message->Show("Download complete!", 3.0f);
  EXPECT_EQ(text->Text(), "Download complete!");
  EXPECT_TRUE(message->isActive);
  EXPECT_EQ(window->Alpha(), 1.0f);
  // Shown and laid out at once, before the next frame.
  EXPECT_GT(window->Rect().width, 0.0f);
  const float full = message->maxProgressWidth;
  EXPECT_FLOAT_EQ(bar->Layout().sizeDelta.x, full);

  struct Case {
    double at;  // seconds since Show
    float barFraction;
    bool active;
  };
  // The fraction is the remaining time over the total: at 0.5 s it is (3 - 0.5) / 3 = 5/6. The
  // last case lies just past the end, so that the closing frame has run.
  const Case cases[] = {
      {0.5, 5.0f / 6.0f, true}, {1.5, 0.5f, true}, {2.5, 1.0f / 6.0f, true}, {3.02, 0.0f, false}};
  double shownFor = 0.0;
  for (const Case& c : cases) {
    // Wait takes a duration while the cases hold times since Show, so the time already spent is
    // subtracted.
    Wait(c.at - shownFor);
    shownFor = c.at;
    SCOPED_TRACE(c.at);
    EXPECT_NEAR(bar->Layout().sizeDelta.x, c.barFraction * full, 0.01f * full);
    EXPECT_EQ(bar->Layout().sizeDelta.y, TimedMessage::BAR_HEIGHT);
    EXPECT_EQ(message->isActive, c.active);
  }
  EXPECT_EQ(window->Alpha(), 0.0f);
}

TEST_F(TimedMessageTest, TapClosesTheMessageWithoutReachingTheControlBelow) {
  message->Show("Url copied to clipboard", 3.0f);
  Wait(0.5);
  const glm::vec2 centre = window->Rect().Center();
  // Makes sure the button really lies under the tapped point; otherwise a count of 0 would prove
  // nothing.
  ASSERT_TRUE(below->Rect().Contains(centre));

  Tap(centre);
  EXPECT_FALSE(message->isActive);
  EXPECT_EQ(message->curWidth, 0.0f);
  EXPECT_EQ(belowClicks, 0);

  // With the message gone, the same tap reaches the button.
  Tap(centre);
  EXPECT_EQ(belowClicks, 1);
}

TEST_F(TimedMessageTest, ANewMessageReplacesTheTextAndRestartsTheCountdown) {
  message->Show("First", 3.0f);
  Wait(2.0);
  message->Show("Second", 3.0f);
  Wait(2.0);
  // Four seconds after the first Show, the message would be closed if the second call had not
  // restarted its 3 s.
  EXPECT_TRUE(message->isActive);
  EXPECT_EQ(text->Text(), "Second");
  EXPECT_NEAR(message->elapsedTime, 2.0f, 0.02f);
}

TEST_F(TimedMessageTest, APortraitScreenKeepsTheWindowInsideTheScreen) {
  UseScreen(1080, 2340, 440.0f);
  // The first layout was made for 1280 x 720, so it is computed again for the new screen.
  message->CalcLayout();
  // Read after the change, because the control height depends on the screen.
  const float h = screen::ScreenInfo::GetCtlHeight();
  EXPECT_EQ(message->width, 1080);
  EXPECT_FLOAT_EQ(message->maxProgressWidth, 1080.0f - 4.0f * h);
}

}  // namespace
}  // namespace sparescope::ui
