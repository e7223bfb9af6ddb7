// The program the crash tests kill: it does one piece of the application's work with the
// product's own code over SPARESCOPE_HOME, as the application would, and ends when done.
//   crash_child menu-xml-loop                 writes the old and the new menu.xml in turn, for ever
//   crash_child menu-xml-new                  writes the new menu.xml once
//   crash_child download BASE COMPANY USER PASSWORD CAPTION...
//                                             logs in, opens the captions and downloads the model
//   crash_child start                         the menu's start-up with the stored login
//   crash_child delete CAPTION                start-up, then deletes the local model CAPTION
//   crash_child settings-loop                 saves a counter with related values, for ever,
//                                             writing "saved N" to stdout after each save

#include "CrashEntries.h"

#include "catalogue/MenuFixture.h"
#include "core/GLB.h"
#include "net/DownloadManagerEx.h"
#include "platform/http/CurlHttp.h"
#include "platform/settings/Settings.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::crash {
namespace {

namespace fs = std::filesystem;
using catalogue::DataModule;
using catalogue::MenuUI;

int MenuXml(bool loop) {
  DataModule::offlinePath = net::DownloadManagerEx::DefaultOfflinePath();
  fs::create_directories(DataModule::offlinePath);
  const fs::path file = fs::path(DataModule::offlinePath) / "menu.xml";
  const std::vector<catalogue::ModelEntry> versions[] = {NewMenu(), OldMenu()};
  for (int i = 0;; i = 1 - i) {
    DataModule::allOfflineItems = versions[i];
    if (!DataModule::WriteOfflineXML(file)) {
      return 1;
    }
    if (!loop) {
      return 0;
    }
  }
}

// The menu screen's controller with the real HTTP client, stepped as the frame loop does.
class Menu {
 public:
  Menu() {
    node = scene.CreateNode("Menu node");
    net::DownloadSettings settings;
    settings.clearCacheOnStart = false;
    settings.messageReceiver = node->Id();
    settings.spinner = &spinner;
    settings.total = &total;
    settings.actual = &actual;
    manager = std::make_unique<net::DownloadManagerEx>(
        net::DownloadServices{http, bus, scene, invoker, clock}, settings);
    menu = std::make_unique<MenuUI>(catalogue::MenuServices{bus, *node, *manager, view},
                                    platform::UiTexture::Solid(4, 3, {1, 1, 0, 1}),
                                    platform::UiTexture::Solid(4, 3, {0.5f, 0.5f, 0.5f, 1}));
  }

  void Frame(double seconds) {
    clock.StepFrame(seconds);
    http.Poll();
    manager->Update();
    invoker.Update();
  }

  bool Settle() {
    for (int i = 0; i < 20000 && manager->GetRemainingFiles() > 0; ++i) {
      Frame(0.01);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 10; ++i) {
      Frame(0.1);
    }
    return manager->GetRemainingFiles() == 0;
  }

  // Opens the tiles by caption from the home folder down; false when one is missing.
  bool Open(const std::vector<std::string>& captions) {
    menu->ToolbarButtonClick("home0");
    for (const std::string& caption : captions) {
      const catalogue::MenuNode* folder = DataModule::menuTree->selected;
      int index = -1;
      for (size_t i = 0; i < folder->items.size(); ++i) {
        if (folder->items[i]->caption == caption) {
          index = static_cast<int>(i);
        }
      }
      if (index < 0) {
        std::fprintf(stderr, "no tile %s\n", caption.c_str());
        return false;
      }
      menu->OnButtonClick(index);
    }
    return true;
  }

  platform::CurlHttp http;
  platform::ManualClock clock;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Invoker invoker{clock};
  platform::Node* node = nullptr;
  net::testing::RecordingSpinner spinner;
  net::testing::RecordingBar total;
  net::testing::RecordingBar actual;
  std::unique_ptr<net::DownloadManagerEx> manager;
  catalogue::testing::RecordingView view;
  std::unique_ptr<MenuUI> menu;
};

int Download(const std::vector<std::string>& args) {
  if (args.size() < 5) {
    return 2;
  }
  core::GLB::SaveLoginData(args[1], args[2], args[3], args[0]);
  Menu m;
  m.menu->Start();
  if (!m.Settle() || !m.Open({args.begin() + 4, args.end()})) {
    return 1;
  }
  m.menu->ToolbarButtonClick("download5");
  if (!m.Settle() || !m.view.HasMessage("Download complete!")) {
    std::fprintf(stderr, "the download did not complete\n");
    return 1;
  }
  return 0;
}

int Start() {
  Menu m;
  m.menu->Start();
  return m.Settle() ? 0 : 1;
}

int Delete(const std::string& caption) {
  Menu m;
  m.menu->Start();
  if (!m.Settle() || !m.Open({"Local", caption})) {
    return 1;
  }
  m.menu->ToolbarButtonClick("delete6");
  m.menu->DialogOk();
  return m.view.HasMessage("Model " + caption + " has been removed!") ? 0 : 1;
}

int SettingsLoop() {
  platform::Settings& settings = platform::Settings::Instance();
  for (std::int32_t i = settings.GetInt("Counter") + 1;; ++i) {
    settings.SetInt("Counter", i);
    settings.SetString("Text", SettingText(i));
    settings.SetString("Password", "secret-" + std::to_string(i));
    if (!settings.Save()) {
      return 1;
    }
    const std::string line = "saved " + std::to_string(i) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
  }
}

}  // namespace
}  // namespace sparescope::crash

int main(int argc, char** argv) {
  using namespace sparescope::crash;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    return 2;
  }
  const std::string& mode = args[0];
  if (mode == "menu-xml-loop" || mode == "menu-xml-new") {
    return MenuXml(mode == "menu-xml-loop");
  }
  if (mode == "download") {
    return Download({args.begin() + 1, args.end()});
  }
  if (mode == "start") {
    return Start();
  }
  if (mode == "delete" && args.size() == 2) {
    return Delete(args[1]);
  }
  if (mode == "settings-loop") {
    return SettingsLoop();
  }
  return 2;
}
