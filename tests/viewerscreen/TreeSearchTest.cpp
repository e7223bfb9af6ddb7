// The model tree search on the viewer screen as the application builds it, driven by the
// automation names of its controls: the demo gear pump opened from its folder, an order number
// of its motor searched, the motor's branch opened and its item marked (checked in the painted
// picture too), and the motor loaded from the tree with the part marked.

#include "DemoFolder.h"
#include "app/ViewCommand.h"
#include "app/ViewerScreen.h"
#include "core/GLB.h"
#include "platform/clock/Clock.h"
#include "platform/http/CurlHttp.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/render/OffscreenContext.h"
#include "platform/ui/Icons.h"
#include "platform/ui/UiPainter.h"
#include "platform/ui/UiTestDriver.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "search/TvSearch.h"
#include "support/TempHome.h"
#include "support/ViewerStatics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace sparescope::app {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
namespace toolbar = viewer::toolbar;
using core::GLB;

class TreeSearchTest : public ::testing::Test {
 protected:
  TreeSearchTest() : screenPlatform(WIDTH, HEIGHT), clock(1.0 / 60.0), loop(clock) {
    testing::ResetStatics();
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
  }
  ~TreeSearchTest() override {
    screen.reset();
    screen::ScreenInfo::SetPlatform(nullptr);
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }
  void Wait(double seconds) {
    for (double waited = 0.0; waited < seconds; waited += clock.SecondsPerFrame()) {
      Frame();
    }
  }
  bool RunUntilReady() {
    for (int i = 0; i < 3000; ++i) {
      Frame();
      if (screen->Ready()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // A press and release through the frame loop's input, at the centre of the named control.
  void Click(const std::string& name) {
    platform::Widget* widget = driver->Resolve(name);
    ASSERT_NE(widget, nullptr) << name;
    ui.RefreshLayout();
    const glm::vec2 raw =
        platform::UiToTopLeft(widget->Rect().Center(), static_cast<float>(ui.ViewHeight()));
    Frame({platform::MouseMoveEvent{raw.x, raw.y},
           platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
    Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
  }
  void Key(platform::Key key) {
    Frame({platform::KeyEvent{key, true, false}});
    Frame({platform::KeyEvent{key, false, false}});
  }

  testing::TempHome home;
  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Ui ui;
  std::unique_ptr<ViewerScreen> screen;
  std::unique_ptr<platform::UiTestDriver> driver;
};

// Pixels of the found icon's orange in a rectangle of the painted UI (top row first).
int OrangePixels(const std::vector<std::uint8_t>& rgba, const platform::UiRect& r) {
  int count = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.Top()); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.Right()); ++x) {
      const std::size_t i = (static_cast<std::size_t>(HEIGHT - 1 - y) * WIDTH + x) * 4;
      const int red = rgba[i];
      const int green = rgba[i + 1];
      const int blue = rgba[i + 2];
      count += red > 200 && green > 110 && green < 170 && blue < 60;
    }
  }
  return count;
}

TEST_F(TreeSearchTest, AnOrderNumberOpensItsBranchAndTheFoundModelMarksThePart) {
  testing::DemoFolder demo;
  ASSERT_TRUE(demo.written);
  platform::CurlHttp http;
  ASSERT_TRUE(WriteModelSettings(ModelSettingsFor(demo.DataUrl(), "1")));
  screen = std::make_unique<ViewerScreen>(ui, loop, http);
  driver = std::make_unique<platform::UiTestDriver>(ui, WIDTH, HEIGHT);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_EQ(GLB::folders, (std::vector<std::string>{"/", "/000006/"}));

  Click("Button003");  // the model tree
  Wait(0.2);
  platform::Widget& go = *driver->Resolve("tree/search/go");
  EXPECT_FALSE(go.Interactable());
  Click("tree/search/field-next");
  EXPECT_EQ(screen->TreeSearch().searchField, 1);
  Click("tree/search/text");
  Frame();
  Frame({platform::TextEvent{"dm4-0002"}});
  Frame();
  EXPECT_TRUE(go.Interactable());
  platform::LogCapture log;
  Key(platform::Key::Return);  // Return searches, as the button does
  Wait(0.5);
  EXPECT_TRUE(log.Has("Property/Order Number/DM4-0002")) << "the motor's description was read";
  EXPECT_EQ(GLB::searchData.field, "Order Number");
  EXPECT_EQ(GLB::searchData.count, 1);
  EXPECT_TRUE(GLB::searchData.success);

  platform::TreeView& tree = *screen->Widgets().tv;
  platform::TreeItem& model = tree.Item(0);
  platform::TreeItem& motor = *tree.FindByData("/000006/");
  EXPECT_TRUE(model.Expanded());
  EXPECT_TRUE(motor.Found());
  EXPECT_FALSE(model.Found());
  Wait(0.6);  // the scroll to the first hit
  EXPECT_EQ(motor.ShownIcon(), platform::icons::SEARCH);

  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  if (context) {
    platform::UiPainter painter;
    std::vector<std::uint8_t> rgba;
    ui.RefreshLayout();
    ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba, platform::Color(0, 0, 0, 1)));
    if (const char* out = std::getenv("SPARESCOPE_TEST_PICTURES")) {
      platform::WritePng(std::filesystem::path(out) / "tree-search.png", WIDTH, HEIGHT, 4, rgba);
    }
    // The motor's row shows the found icon, the model's row does not.
    EXPECT_GT(OrangePixels(rgba, tree.RowRect(tree.RowOf(motor))), 20);
    EXPECT_EQ(OrangePixels(rgba, tree.RowRect(tree.RowOf(model))), 0);
  }

  // The motor, loaded from the tree, marks its part with that order number. The result's
  // message takes the first press, so it has gone first.
  Wait(3.0);
  const platform::UiRect row = tree.RowRect(tree.RowOf(motor));
  const glm::vec2 raw = platform::UiToTopLeft(row.Center(), static_cast<float>(HEIGHT));
  Frame({platform::MouseMoveEvent{raw.x, raw.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
  EXPECT_EQ(screen->Manager().nodePath, "/000006/");
  Click("tree/ok");
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  ASSERT_EQ(manager.folders.size(), 2u);
  EXPECT_TRUE(manager.path.ends_with("/000006/")) << manager.path;
  // Every part with that order number is marked, and only those.
  int withNumber = 0;
  for (std::size_t i = 0; i < manager.blink.size(); ++i) {
    const bool match = manager.cadChildren()[i].orderNumber == "DM4-0002";
    withNumber += match;
    EXPECT_EQ(manager.blink[i], match) << i;
  }
  EXPECT_GT(withNumber, 0);
  EXPECT_EQ(manager.blinkCount, withNumber);
  // The part is shown in the selection's transparent mode that a search result opens in.
  EXPECT_EQ(screen->Widgets().menuScaler->menuItemIdx, 1);

  // Back in the tree, the mark is still there until the tree is cancelled.
  Click("Button003");
  Wait(0.2);
  EXPECT_TRUE(motor.Found());
  Click("tree/cancel");
  EXPECT_FALSE(motor.Found());
  EXPECT_FALSE(GLB::searchData.success);
}

}  // namespace
}  // namespace sparescope::app
