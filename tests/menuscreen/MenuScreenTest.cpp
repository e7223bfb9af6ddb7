// The catalogue menu screen as the application builds it, against a catalogue server on
// 127.0.0.1, driven through the frame loop with injected input and found by automation names;
// and the program's start on the menu end to end, screenshot included.

#include "app/AppCommand.h"
#include "app/MenuScreen.h"
#include "app/ViewerScreen.h"
#include "catalogue/DataModule.h"
#include "core/GLB.h"
#include "core/SettingsKeys.h"
#include "platform/clock/Clock.h"
#include "platform/http/CurlHttp.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiTexture.h"
#include "platform/ui/VirtualList.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "server/ServerFixture.h"
#include "support/ViewerStatics.h"
#include "viewerscreen/DemoFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sparescope::app {
namespace {

namespace fs = std::filesystem;
using catalogue::DataModule;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

// A PNG of one colour.
void WritePicture(const fs::path& file, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels(64 * 48 * 4, 255);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
  }
  ASSERT_TRUE(platform::WritePng(file, 64, 48, 4, pixels));
}

class MenuScreenTest : public server::testing::ServerFixture {
 protected:
  MenuScreenTest() : screenPlatform(WIDTH, HEIGHT), clock(1.0 / 60.0), loop(clock) {}

  void SetUp() override {
    ServerFixture::SetUp();
    testing::ResetStatics();
    DataModule::ResetForTests();
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
    AddAccount("Acme", "clerk", "p&+#%w", false);
    Publish("Acme", "pump", "Gear pump", "Pumps");
    WritePicture(Root() / "company" / "Acme" / "pump" / "pump.png", 220, 30, 30);
    core::GLB::SaveLoginData("Acme", "clerk", "p&+#%w", Base());
  }
  void TearDown() override {
    screen.reset();
    http.reset();
    ServerFixture::TearDown();
    screen::ScreenInfo::SetPlatform(nullptr);
    DataModule::ResetForTests();
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

  void Make() {
    MenuScreenOptions options;
    options.openViewer = [this] { ++viewerOpened; };
    options.reload = [this] { ++reloads; };
    options.quit = [this] { ++quits; };
    options.setClipboard = [this](const std::string& text) { clipboard = text; };
    screen = std::make_unique<MenuScreen>(ui, loop, *http, options);
  }

  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }
  // Frames, in real time too, until the menu is ready (or no download is left).
  bool RunUntilReady() {
    for (int i = 0; i < 5000; ++i) {
      Frame();
      if (screen->Ready()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void RunUntilIdle() {
    for (int i = 0; i < 5000 && screen->Downloads().GetRemainingFiles() > 0; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 60; ++i) {
      Frame();
    }
  }

  // A press and a release of the left button at the centre of the named control.
  void Click(const char* name) {
    ui.RefreshLayout();
    platform::Widget* control = screen->Control(name);
    ASSERT_NE(control, nullptr) << name;
    ui.RefreshLayout();
    const glm::vec2 raw =
        platform::UiToTopLeft(control->Rect().Center(), static_cast<float>(ui.ViewHeight()));
    Frame({platform::MouseMoveEvent{raw.x, raw.y},
           platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
    Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
  }
  std::string Caption(const char* tile) {
    platform::Widget* control = screen->Control(tile);
    return control ? control->As<platform::Button>()->Text() : "(none)";
  }

  sparescope::testing::TempHome home;
  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  std::unique_ptr<platform::CurlHttp> http = std::make_unique<platform::CurlHttp>();
  platform::Ui ui;
  std::unique_ptr<MenuScreen> screen;
  int viewerOpened = 0;
  int reloads = 0;
  int quits = 0;
  std::string clipboard;
};

TEST_F(MenuScreenTest, TilesLeadToAModelAndViewOpensTheViewer) {
  Make();
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(Caption("menu/tile/1"), "Cloud");
  EXPECT_EQ(Caption("menu/tile/2"), "Local");
  EXPECT_EQ(screen->Control("menu/tile/3"), nullptr);
  EXPECT_FALSE(screen->Control("menu/toolbar/view")->Interactable());
  Click("menu/tile/1");
  EXPECT_EQ(Caption("menu/tile/1"), "Pumps");
  EXPECT_TRUE(screen->Control("menu/toolbar/back")->Interactable());
  Click("menu/tile/1");
  ASSERT_EQ(Caption("menu/tile/1"), "Gear pump");
  // The preview that arrived is on the tile.
  const auto& tex =
      screen->Control("menu/tile/1")->Find("Preview")->As<platform::Image>()->Texture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->Pixels()[0], 220);
  Click("menu/tile/1");
  EXPECT_TRUE(screen->Control("menu/selection")->Visible());
  EXPECT_TRUE(screen->Control("menu/toolbar/view")->Interactable());
  EXPECT_TRUE(screen->Control("menu/toolbar/download")->Interactable());
  EXPECT_FALSE(screen->Control("menu/copy-link")->Visible());  // no administrator
  Click("menu/view");
  EXPECT_EQ(viewerOpened, 1);
  EXPECT_EQ(core::ReadString(core::keys::Path), Base() + "/company/Acme/pump/data");
  EXPECT_EQ(core::ReadString(core::keys::ModelName), "Gear pump");
}

TEST_F(MenuScreenTest, LoginDialogTakesTheFieldsAndEnterLogsIn) {
  Make();
  ASSERT_TRUE(RunUntilReady());
  Click("menu/toolbar/login");
  auto* company = screen->Control("login/company")->As<platform::InputField>();
  auto* password = screen->Control("login/password")->As<platform::InputField>();
  ASSERT_TRUE(company && password);
  EXPECT_TRUE(company->Visible());
  EXPECT_EQ(ui.FocusedField(), company);
  EXPECT_EQ(company->Text(), "Acme");
  EXPECT_TRUE(password->Password());
  EXPECT_EQ(password->Text(), "p&+#%w");
  EXPECT_EQ(screen->Control("login/server")->As<platform::InputField>()->Text(), Base());
  Frame({platform::KeyEvent{platform::Key::Return, true}});
  Frame({platform::KeyEvent{platform::Key::Return, false}});
  RunUntilIdle();
  // The login was checked and found valid: the menu is made again with it.
  EXPECT_EQ(reloads, 1);
  ASSERT_TRUE(DataModule::credentials);
  EXPECT_EQ(DataModule::credentials->user, "clerk");

  // A wrong password: the check finds no account and reloads with the login just stored.
  Click("menu/toolbar/login");
  password->SetText("wrong");
  Click("login/ok");
  RunUntilIdle();
  EXPECT_EQ(reloads, 2);
  EXPECT_FALSE(DataModule::credentials);
  EXPECT_EQ(core::ReadString(core::keys::Password), "wrong");
  // The timed message "MNU_CREDENTIALS" goes after its 3 seconds.
  for (int i = 0; i < 4 * 60; ++i) {
    Frame();
  }
  Click("menu/toolbar/login");
  Click("login/demo");
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(core::ReadString(core::keys::Company), config::DEMO_COMPANY);
}

TEST_F(MenuScreenTest, AFolderOfFiveThousandModelsHasFewTileWidgetsAndEveryTileAddressable) {
  Make();
  ASSERT_TRUE(RunUntilReady());
  catalogue::MenuTree& tree = *DataModule::menuTree;
  catalogue::MenuNode* folder = tree.CreateNode(
      tree.cloud, "Many", 900, catalogue::MenuNodeType::structure, nullptr, "<folder>", true);
  for (int i = 0; i < 5000; ++i) {
    catalogue::ModelEntry entry;
    entry.description = "Model " + std::to_string(i + 1);
    tree.CreateNode(folder, *entry.description, -1, catalogue::MenuNodeType::data, nullptr, "",
                    true, entry);
  }
  tree.selected = folder;
  screen->Menu().ShowNodeItems(folder);
  Frame();
  EXPECT_EQ(Caption("menu/tile/1"), "Model 1");
  EXPECT_EQ(Caption("menu/tile/4321"), "Model 4321");
  Frame();
  // Only the rows in view (and a margin) have widgets.
  auto* grid = ui.Root().FindPath("GridGroup/Tiles");
  ASSERT_NE(grid, nullptr);
  EXPECT_LT(grid->As<platform::VirtualList>()->CellWidgetCount(), 80u);
  // A tile beyond the thousandth opens its model.
  Click("menu/tile/1500");
  EXPECT_EQ(screen->Menu().curModelEntry->description, "Model 1500");
}

// The road of a user: a model downloaded for offline use is opened from "Local" in the viewer
// with the server stopped, and the viewer's main-menu button comes back to the menu.
TEST_F(MenuScreenTest, ADownloadedModelOpensFromLocalWithTheServerStopped) {
  testing::DemoFolder demo;
  server::PublishOptions publish;
  publish.modelDir = demo.Folder();
  publish.company = "Acme";
  publish.folder = "Machines";
  ASSERT_TRUE(server->GetCatalogue().Publish(publish).ok);
  Make();
  ASSERT_TRUE(RunUntilReady());
  Click("menu/tile/1");
  Click("menu/tile/2");  // "Machines" follows "Pumps"
  ASSERT_EQ(Caption("menu/tile/1"), demo.model.description);
  Click("menu/tile/1");
  ASSERT_TRUE(screen->Control("menu/toolbar/download")->Interactable());
  Click("menu/toolbar/download");
  RunUntilIdle();
  ASSERT_EQ(DataModule::allOfflineItems.size(), 1u);
  EXPECT_EQ(Caption("menu/tile/1"), demo.model.description);  // "Local" is shown

  // The server goes; the menu starts again with the local model alone.
  http.reset();
  screen.reset();
  server->Stop();
  thread.join();
  // Tests running beside this one may take the freed port for a server of theirs (one that
  // stalls, or a proxy): the login now names a port nothing listens on, as a server that is
  // gone looks to the device.
  core::GLB::SaveLoginData("Acme", "clerk", "p&+#%w", "http://127.0.0.1:1");
  http = std::make_unique<platform::CurlHttp>();
  Make();
  // The refused catalogue request ends the start-up; under the sanitizers on a busy machine
  // that takes longer than 200 frames, so the wait is bounded by time (20 s) instead.
  for (int i = 0; i < 20000 && !screen->Menu().inputAllowed; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(screen->Menu().inputAllowed);
  EXPECT_EQ(DataModule::onlineItems.size(), 0u);
  // "No online data" is told for 3 seconds; a press meanwhile would only close it.
  for (int i = 0; i < 4 * 60; ++i) {
    Frame();
  }
  Click("menu/tile/2");
  ASSERT_EQ(Caption("menu/tile/1"), demo.model.description);
  Click("menu/tile/1");
  Click("menu/view");
  ASSERT_EQ(viewerOpened, 1);
  EXPECT_TRUE(core::ReadString(core::keys::Path).starts_with("file:///"));

  screen.reset();
  bool backToMenu = false;
  ViewerScreenOptions viewerOptions;
  viewerOptions.goMenu = [&backToMenu] { backToMenu = true; };
  viewerOptions.clearCacheOnStart = false;
  auto viewer = std::make_unique<ViewerScreen>(ui, loop, *http, viewerOptions);
  bool ready = false;
  for (int i = 0; i < 5000 && !ready; ++i) {
    Frame();
    ready = viewer->Ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(ready);
  EXPECT_TRUE(viewer->Manager().instanced) << "the local model was built";
  EXPECT_EQ(viewer->Manager().ElementCount(), demo.model.elements.size());
  viewer->Widgets().goMenu();
  EXPECT_TRUE(backToMenu);
  viewer.reset();
}

TEST(MenuCommand, StartsOnTheMenuAndWritesItsPicture) {
  sparescope::testing::TempDir out;
  sparescope::testing::TempHome home;
  testing::ResetStatics();
  DataModule::ResetForTests();
  platform::Log::SetStderr(false);
  AppOptions options;
  ASSERT_EQ(ParseAppOptions({"--server", "http://127.0.0.1:9", "--size", "640x480", "--screenshot",
                             (out.Path() / "menu.png").string()},
                            options),
            std::nullopt);
  options.timeout = 60;
  ASSERT_EQ(RunApp(options), 0);
  auto picture = platform::ReadImage(out.Path() / "menu.png");
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 640);
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
    return glm::ivec3(picture->pixels[i], picture->pixels[i + 1], picture->pixels[i + 2]);
  };
  // The toolbar is a dark bar at the top; the two folder tiles show the folder picture.
  const glm::ivec3 bar = at(320, 5);
  EXPECT_LT(bar.x + bar.y + bar.z, 3 * 60);
  int folderPixels = 0;
  for (int x = 100; x < 540; x += 4) {
    const glm::ivec3 c = at(x, 90);
    folderPixels += (c.x > 200 && c.y > 150 && c.z < 120) ? 1 : 0;
  }
  EXPECT_GT(folderPixels, 40);
  EXPECT_EQ(ParseAppOptions({"--login", "Acme"}, options),
            "--login needs COMPANY and USER (the password comes from SPARESCOPE_PASSWORD or the "
            "login dialog)");
  EXPECT_EQ(ParseAppOptions({"--server", "ftp://x"}, options),
            "--server wants an http:// or https:// URL, not ftp://x");
  // The phone's paths: flags without a value, between options that have one.
  AppOptions phone;
  ASSERT_EQ(
      ParseAppOptions({"--touch", "--size", "1080x2340", "--gles", "--dpi", "440", "--lang", "de"},
                      phone),
      std::nullopt);
  EXPECT_EQ(phone.language, "de");
  EXPECT_TRUE(phone.touch);
  EXPECT_TRUE(phone.gles);
  EXPECT_EQ(phone.dpi, std::optional<float>(440.0f));
  EXPECT_EQ(phone.width, 1080);
  EXPECT_EQ(ParseAppOptions({"--dpi", "0"}, options),
            "--dpi wants a density of 1..2000 pixels per inch, not 0");
  EXPECT_EQ(ParseAppOptions({"--lang", "fr"}, options), "--lang wants de or en, not fr");
  platform::Log::SetStderr(true);
  DataModule::ResetForTests();
  testing::ResetStatics();
}

}  // namespace
}  // namespace sparescope::app
