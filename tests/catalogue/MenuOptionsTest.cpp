// The options: the settings each selector stores and what it changes at once, the resolution
// rules, the message window's okAction and clearing the cache.

#include "MenuFixture.h"

#include "core/SettingsKeys.h"
#include "platform/http/FakeHttp.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"

namespace sparescope::catalogue::testing {
namespace {

using core::GLB;
using core::QVLT_RenderMode;
using screen::ScreenInfo;

// Gives the menu a 1280 x 720 display and three known resolutions. Both are static in ScreenInfo,
// so TearDown takes them back before the display member is destroyed.
class MenuOptions : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    ScreenInfo::SetPlatform(&display);
    // In ascending order: the tests use the positions 0 to 2 and take the last as the largest.
    ScreenInfo::resolutions = {screen::QvlResolution(640, 360), screen::QvlResolution(1280, 720),
                               screen::QvlResolution(1920, 1080)};
  }
  void TearDown() override {
    ScreenInfo::resolutions.clear();
    ScreenInfo::SetPlatform(nullptr);
    CatalogueTest::TearDown();
  }
  // Drops the settings held in memory, so a value that was set but not saved would not be found by
  // the next read.
  void Stored() { platform::Settings::ResetInstance(); }  // reads come from the saved store

  screen::HeadlessScreen display{1280, 720};
  platform::FakeHttp http;
  MenuHarness m{http};
};

TEST_F(MenuOptions, SelectorsStoreTheirSettingsAndApplyAtOnce) {
  MenuUI& menu = m.Make();
  // Goes through the message bus by handler name, as a selector would, so a renamed or
  // unregistered handler fails here. The effect is checked right after the call, without a frame.
  auto send = [&](const char* name, int index) {
    m.h.bus.Send(m.menuNode, name, platform::MessageArg{index});
  };
  send("MenuChanged", 4);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::FLAT);
  send("MenuChanged", 7);  // stored, the mode stays
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::FLAT);
  Stored();
  EXPECT_EQ(core::ReadInt(core::keys::ShaderLevel), 7);
  send("MenuChanged", 0);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::MatCap);
  // The drop-down maps 0 to 3 only: 4 is stored, the mode changes at the next start.
  menu.ShaderChanged(4);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::MatCap);
  Stored();
  EXPECT_EQ(core::ReadInt(core::keys::ShaderLevel), 4);

  // The index runs against the flag: 1 turns the colliders off and 0 turns them on. The 0 sent
  // last is what the store holds below.
  send("Menu5Changed", 1);
  EXPECT_FALSE(GLB::useMeshColliders);
  send("Menu5Changed", 0);
  EXPECT_TRUE(GLB::useMeshColliders);
  send("Menu4Changed", 3);
  EXPECT_EQ(menu.qualityLevel, 3);
  send("Menu3Changed", 0);
  EXPECT_TRUE(log.Has("Windowed 0"));
  // Position 2 in the list is 1920 x 1080; only the two numbers are stored for now.
  send("Menu2Changed", 2);
  Stored();
  EXPECT_EQ(core::ReadInt(core::keys::ColliderSettings), 0);
  EXPECT_EQ(core::ReadInt(core::keys::QualitySettings), 3);
  EXPECT_EQ(core::ReadInt(core::keys::Windowed), 0);
  EXPECT_EQ(core::ReadInt(core::keys::ScreenWidth), 1920);
  EXPECT_EQ(core::ReadInt(core::keys::ScreenHeight), 1080);
  EXPECT_TRUE(m.view.resolutions.empty()) << "the resolution waits for CloseMessage";
}

TEST_F(MenuOptions, ResolutionRulesApplyWhenTheMessageCloses) {
  MenuUI& menu = m.Make();
  // The last value of the request is full screen, the reverse of the stored windowed flag:
  // windowed 1 at 1280 x 720 gives false.
  struct Case {
    int width, height, windowed;
    screen::HeadlessScreen::Request applied;
  };
  const Case cases[] = {
      {1280, 720, 1, {1280, 720, false}},
      {1280, 720, 0, {1280, 720, true}},
      {1920, 1080, 1, {1920, 1080, true}},  // the largest is always full screen
      {4000, 3000, 1, {1920, 1080, true}},  // larger than the largest
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a size of 1 proves that closing the message applies the resolution
    // exactly once.
    m.view.resolutions.clear();
    core::WriteInt(core::keys::ScreenWidth, c.width);
    core::WriteInt(core::keys::ScreenHeight, c.height);
    core::WriteInt(core::keys::Windowed, c.windowed);
    menu.CloseMessage();
    ASSERT_EQ(m.view.resolutions.size(), 1u) << c.width;
    EXPECT_EQ(m.view.resolutions[0], c.applied) << c.width << "x" << c.height;
  }
}

TEST_F(MenuOptions, TheScreenSizeChoosesTheCurrentResolution) {
  MenuUI& menu = m.Make();
  // 1280 x 720 stands at position 1 and is not the largest, so it is applied in a window.
  menu.InitResolution(1280, 720);
  EXPECT_EQ(menu.currentResolution, 1);
  ASSERT_EQ(m.view.resolutions.size(), 1u);
  EXPECT_EQ(m.view.resolutions[0], (screen::HeadlessScreen::Request{1280, 720, false}));
  // A size not in the list takes the largest, which is always full screen.
  menu.InitResolution(1000, 700);
  EXPECT_EQ(menu.currentResolution, 2);
  EXPECT_EQ(m.view.resolutions.back(), (screen::HeadlessScreen::Request{1920, 1080, true}));
  Stored();
  EXPECT_EQ(core::ReadInt(core::keys::Resolution), 2);
  EXPECT_EQ(core::ReadInt(core::keys::ScreenWidth), 1920);
  // With no resolution to choose from the result is -1, so code that uses it as a position has to
  // check it first.
  ScreenInfo::resolutions.clear();
  menu.InitResolution(1280, 720);
  EXPECT_EQ(menu.currentResolution, -1);
}

TEST_F(MenuOptions, MessagesFollowOkActionAndClearCacheReloads) {
  MenuUI& menu = m.Make();
  // The three actions side by side: 0 shows the message window, 2 leads back to the grid, 1
  // reloads the screen.
  menu.okAction = 0;
  menu.ShowMessage("Plain");
  EXPECT_EQ(m.view.group, GROUP_MESSAGE);
  EXPECT_EQ(m.view.messageWindow, "Plain");
  menu.okAction = 2;
  menu.ShowMessage("Back to the grid");
  EXPECT_EQ(m.view.group, GROUP_GRID);
  menu.okAction = 1;
  menu.ShowMessage("Reload");
  EXPECT_EQ(m.view.reloads, 1);

  const std::string cached = m.h.manager->CacheFolder() + "/x.png";
  WriteText(cached, "png");
  m.h.Make(m.h.Quiet());  // lists the file
  // The line above replaced the manager that the first menu was built on, so the cache is cleared
  // through a menu on the new one.
  MenuUI again({m.h.bus, *m.menuNode, *m.h.manager, m.view}, m.folder, m.empty);
  ASSERT_EQ(m.h.manager->CachedFiles().size(), 1u);
  // Leaves the grid first, or the check for the grid below would hold without ClearCache doing
  // anything.
  again.ShowCanvasGroup(GROUP_OPTIONS);
  again.ClearCache();
  EXPECT_FALSE(std::filesystem::exists(cached));
  EXPECT_EQ(m.view.group, GROUP_GRID);
  // The second reload is the one from ClearCache; the first came from action 1 above.
  EXPECT_EQ(m.view.reloads, 2);
}

}  // namespace
}  // namespace sparescope::catalogue::testing
