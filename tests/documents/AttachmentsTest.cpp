// The immediate-mode document list: taps, long presses that drag, the last row below the list,
// Show through the hosting page or else the PDF viewer, and Escape.

#include "core/Metrics.h"
#include "documents/Attachments.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "ui/Gui.h"

#include <gtest/gtest.h>

namespace sparescope::documents {
namespace {

// Plays pointer and key events through a real frame loop and checks the list's public state and
// the addresses it asks to open. The loop holds the list and a GUI component whose handler calls
// the list's OnGui, so both input and drawing happen inside Frame. Time comes from a manual clock
// at 0.05 s a frame, which makes press lengths exact. Points are given in UI coordinates, with y
// growing upwards, and turned into top-left ones only when an event is built.
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

class AttachmentsTest : public ::testing::Test {
 protected:
  AttachmentsTest() : screenPlatform(WIDTH, HEIGHT, 96.0f), clock(0.05), loop(clock) {
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    screen::ScreenInfo::Reset();
    loop.GetInput().SetViewSize(WIDTH, HEIGHT);
    list = &loop.Add<Attachments>(gui);
    auto& passes = loop.Add<ui::GuiComponent>(gui);
    passes.AddHandler([this](ui::Gui& g) { list->OnGui(g); });
    // Without a closing slash: the list puts one between this and the file name.
    list->docPath = "http://host/documents";
    // Only the viewer callback is set here; openInPage stays unset until a test needs a hosting
    // page.
    list->openInViewer = [this](const std::string& url) { viewed.push_back(url); };
    list->Show({}, {{"a.pdf", "A"}, {"b.pdf", "B"}, {"c d.pdf", "C"}});
    c = static_cast<float>(core::Metrics::ctlHeight);
    // One frame without input, so the layout is in place before a test reads it or taps.
    Frame();
  }
  // ScreenInfo and Metrics keep static state, and the platform pointer refers to a member about to
  // be destroyed; both are reset for the next test.
  ~AttachmentsTest() override {
    screen::ScreenInfo::SetPlatform(nullptr);
    screen::ScreenInfo::ResetForTests();
    core::Metrics::ResetForTests();
    platform::Log::SetStderr(true);
  }
  // All events given are injected before the single step, and the clock moves first, so that step
  // already sees the new time.
  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }
  // The centre of row i (UI coordinates), scrolled by nothing.
  glm::vec2 RowCentre(int i) const {
    // One control height is left free at the top and each row is one high. If c were 60, row 0
    // would be centred at 720 - 60 - 30 = 630 and row 2 at 510.
    return {300.0f, HEIGHT - c - (static_cast<float>(i) + 0.5f) * c};
  }
  platform::MouseButtonEvent Button(glm::vec2 at, bool down) const {
    const glm::vec2 raw = platform::UiToTopLeft(at, HEIGHT);
    return {platform::MouseButton::Left, down, raw.x, raw.y};
  }
  platform::MouseMoveEvent Move(glm::vec2 at) const {
    const glm::vec2 raw = platform::UiToTopLeft(at, HEIGHT);
    return {raw.x, raw.y};
  }
  // Press and release fall in neighbouring frames, 0.05 s apart, well short of the 0.3 s after
  // which a press chooses a row by itself.
  void Tap(glm::vec2 at) {
    Frame({Move(at), Button(at, true)});
    Frame({Button(at, false)});
  }
  glm::vec2 ShowButton() const {
    const float b = static_cast<float>(core::Metrics::btnHeight);
    return {16.0f + 2.0f * b, static_cast<float>(core::Metrics::btnBorder) + 0.5f * b};
  }

  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  ui::Gui gui;
  Attachments* list = nullptr;
  std::vector<std::string> viewed;
  float c = 0.0f;
};

TEST_F(AttachmentsTest, ATapChoosesTheRowAndShowOpensItInTheViewerWithoutAHostingPage) {
  // The list's area gives up one control height at each end: with c at 60 it would be 600 high.
  EXPECT_EQ(list->scrollScreen, (platform::UiRect{0, c, WIDTH, HEIGHT - 2 * c}));
  EXPECT_EQ(list->btnBar, (platform::UiRect{0, HEIGHT - c, WIDTH, c}));
  // Show is disabled with no row chosen.
  Tap(ShowButton());
  EXPECT_TRUE(viewed.empty());
  Tap(RowCentre(2));
  EXPECT_EQ(list->row, 2);
  Tap(ShowButton());
  EXPECT_EQ(viewed, std::vector<std::string>{"http://host/documents/c d.pdf"});

  // With a hosting page, the page opens it and the viewer does not.
  std::vector<std::string> opened;
  // Returning true tells the list that the page took the document, so the viewer is not asked as
  // well.
  list->openInPage = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  Tap(ShowButton());
  EXPECT_EQ(opened, std::vector<std::string>{"http://host/documents/c d.pdf"});
  EXPECT_EQ(viewed.size(), 1u);
}

TEST_F(AttachmentsTest, ALongPressDragsTheListAndChoosesTheRowUnderThePointerAfterTheDelay) {
  const glm::vec2 start = RowCentre(0);
  Frame({Move(start), Button(start, true)});
  // The press alone chooses nothing; that takes a release or the delay.
  EXPECT_EQ(list->row, -1);
  // 0.05 s a frame: after 0.3 s the row under the pointer is chosen, while the list follows it.
  glm::vec2 at = start;
  // Six frames of 0.05 s make the 0.3 s, and six moves of 2 make the scroll of 12 checked below.
  for (int i = 0; i < 6; ++i) {
    at.y += 2.0f;
    Frame({Move(at)});
  }
  EXPECT_FLOAT_EQ(list->scrollPos.y, 12.0f);
  // Compared with the row found at the pointer's present place, since the list has scrolled since
  // the press.
  EXPECT_EQ(list->row, list->TouchToRowIndex(at));
  // Released after the delay: no new choice, and the list goes back within its range (three
  // rows are less than the area's height).
  const int chosen = list->row;
  Frame({Button(at, false)});
  Frame();
  EXPECT_EQ(list->row, chosen);
  EXPECT_FLOAT_EQ(list->scrollPos.y, 0.0f);
}

TEST_F(AttachmentsTest, RowsBelowTheLastChooseTheLastAndAnEmptyListChoosesNone) {
  // Far below the three rows yet inside the list's area. With c at 60 the last row would end at
  // 480 and this point lie at 150, a place for row 8, which is held to 2.
  Tap({300.0f, 2.5f * c});
  EXPECT_EQ(list->row, 2);
  EXPECT_EQ(list->TouchToRowIndex(RowCentre(1)), 1);
  list->Show({}, {});
  Frame();
  // The scroll range is as high as the area even with no rows in it.
  EXPECT_FLOAT_EQ(list->scrollRange.height, list->scrollScreen.height);
  Tap(RowCentre(0));
  // Row 2, chosen before the list was emptied, must not remain as the choice.
  EXPECT_EQ(list->row, -1);
  Tap(ShowButton());
  EXPECT_TRUE(viewed.empty());
}

TEST_F(AttachmentsTest, EscapeIsIgnoredUntilTheFrameAfter) {
  // Press and release go in separate frames; the flag is still set after the release and is clear
  // two empty frames later.
  Frame({platform::KeyEvent{platform::Key::Escape, true}});
  Frame({platform::KeyEvent{platform::Key::Escape, false}});
  EXPECT_TRUE(list->ignoreEscape);
  Frame();
  Frame();
  EXPECT_FALSE(list->ignoreEscape);
}

TEST_F(AttachmentsTest, StylesTakeTheirColoursAndTheSmallFont) {
  const platform::Color red{1, 0, 0, 1};
  const platform::Color blue{0, 0, 1, 1};
  const ui::GuiStyle style = Attachments::SetStyle({}, red, blue);
  EXPECT_EQ(style.text.color, red);
  EXPECT_EQ(style.background, blue);
  EXPECT_EQ(style.text.horizontal, platform::HorizontalAlign::Left);
  EXPECT_EQ(style.text.vertical, platform::VerticalAlign::Middle);
  EXPECT_FLOAT_EQ(style.text.fontSize, static_cast<float>(core::Metrics::smallFontSize));
  // Compared with the list's own colour fields, so a change of palette does not break the test.
  EXPECT_EQ(list->selectedStyle.background, list->highlightBg);
  EXPECT_EQ(list->oddStyle.background, list->oddBg);
}

}  // namespace
}  // namespace sparescope::documents
