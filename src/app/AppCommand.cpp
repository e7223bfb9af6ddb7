/*
 * Reads the program's arguments into AppOptions and runs the application on them. RunApp prepares
 * language, login data and window, then drives a frame loop around one screen at a time, the menu
 * or the viewer. The screens ask for a change through callbacks that set next, and the loop acts
 * on it between two frames. After a frame it carries out what the options still ask for: login
 * dialog, --open, --select, screenshot.
 */
#include "app/AppCommand.h"

#include "app/CommandValues.h"
#include "app/CommandWindow.h"
#include "app/SdlUiPlatform.h"

#include "app/MenuScreen.h"
#include "app/ViewerScreen.h"
#include "catalogue/DataModule.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "formats/QVLT_mat.h"
#include "net/TransferLimits.h"
#include "platform/clock/Clock.h"
#include "platform/frame/Replay.h"
#include "platform/http/CurlHttp.h"
#include "platform/log/Log.h"
#include "platform/render/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputRecorder.h"
#include "platform/ui/ReplayPlayer.h"
#include "platform/window/SdlWindow.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "search/TvSearch.h"
#include "ui/ScreenShotWithDimensions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace sparescope::app {

namespace {

using catalogue::DataModule;
using catalogue::MenuNode;

// Compares byte by byte. The casts are needed because tolower is undefined for negative values,
// which non-ASCII bytes have where char is signed.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The model node whose entry's path is path, first in tree order.
MenuNode* FindModel(MenuNode* start, const std::string& path) {
  std::vector<MenuNode*> stack{start};
  while (!stack.empty()) {
    MenuNode* node = stack.back();
    stack.pop_back();
    if (node->nodeType == catalogue::MenuNodeType::data && node->modelEntry &&
        EqualsIgnoreCase(catalogue::Text(node->modelEntry->path), path)) {
      return node;
    }
    // Pushed last to first, so the first child is popped next: with items A and B, the whole
    // subtree of A is searched before B.
    for (size_t i = node->items.size(); i-- > 0;) {
      stack.push_back(node->items[i].get());
    }
  }
  return nullptr;
}

enum class Next { None, Menu, Viewer, Quit };

}  // namespace

// Stops at the first bad argument, which may leave options partly filled. When an option is given
// twice, the later value stands.
std::optional<std::string> ParseAppOptions(const std::vector<std::string>& args,
                                           AppOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--login") {
      if (i + 2 >= args.size()) {
        return "--login needs COMPANY and USER (the password comes from SPARESCOPE_PASSWORD "
               "or the login dialog)";
      }
      options.loginCompany = args[++i];
      options.loginUser = args[++i];
      continue;
    }
    if (arg == "--touch") {
      options.touch = true;
      continue;
    }
    if (arg == "--gles") {
      options.gles = true;
      continue;
    }
    // Past the flags above, an argument is taken to need a value before its name is looked at. An
    // unknown name in last place is therefore reported as needing a value.
    if (i + 1 >= args.size()) {
      return arg + " needs a value";
    }
    const std::string& value = args[++i];
    if (arg == "--server") {
      if (!value.starts_with("http://") && !value.starts_with("https://")) {
        return "--server wants an http:// or https:// URL, not " + value;
      }
      options.server = value;
    } else if (arg == "--open") {
      options.open = value;
    } else if (arg == "--size") {
      if (std::string error = ParseSizeOption(value, 64, options.width, options.height);
          !error.empty()) {
        return error;
      }
    } else if (arg == "--screenshot") {
      options.screenshot = value;
    } else if (arg == "--after") {
      if (!ParseSeconds(value, options.after)) {
        return "--after wants a number of seconds, not " + value;
      }
    } else if (arg == "--play") {
      options.play = value;
    } else if (arg == "--record") {
      options.record = value;
    } else if (arg == "--select") {
      int row = 0;
      if (!ParseInt(value, row) || row < 0) {
        return "--select wants a row number from 0, not " + value;
      }
      options.select = row;
    } else if (arg == "--dpi") {
      if (std::string error = ParseDpi(value, options.dpi); !error.empty()) {
        return error;
      }
    } else if (arg == "--lang") {
      if (std::string error = ParseLanguage(value, options.language); !error.empty()) {
        return error;
      }
    } else {
      return "unknown argument " + arg;
    }
  }
  // Checked after the loop, so --after may come before --screenshot. --after 0 passes alone.
  if (options.after > 0.0 && options.screenshot.empty()) {
    return "--after needs --screenshot";
  }
  return std::nullopt;
}

// Returns 2 when the replay script cannot be read or fails while playing, and 1 for the other
// failures: no window, a recording that cannot be opened, an unknown --open path, a timeout or an
// unwritten screenshot.
int RunApp(const AppOptions& options) {
  platform::ReplayScript script;
  if (!options.play.empty()) {
    if (const auto error = platform::ReadReplayFile(options.play, script)) {
      std::fprintf(stderr, "sparescope: %s\n", error->c_str());
      return 2;
    }
  }
  if (!options.language.empty()) {
    // ParseLanguage lets through de and en, so anything but de means English here. The provider is
    // in place by the time LNG::Init() runs.
    const bool german = options.language == "de";
    core::LNG::SetSystemLanguageProvider(
        [german] { return std::string(german ? "German" : "English"); });
  }
  core::LNG::Init();
  const std::string server =
      options.server.empty() ? core::ReadString(core::keys::Server) : options.server;
  if (!options.server.empty()) {
    catalogue::MenuUI::demoServer = options.server;
  }
  bool askPassword = false;
  // ParseAppOptions sets company and user together, so testing one covers both; code that fills
  // AppOptions itself must do the same. A password variable that is set but empty counts as given
  // and opens no dialog.
  if (options.loginCompany) {
    const char* password = std::getenv("SPARESCOPE_PASSWORD");
    askPassword = password == nullptr;
    core::GLB::SaveLoginData(*options.loginCompany, *options.loginUser, password ? password : "",
                             server);
  } else if (!options.server.empty()) {
    core::GLB::SaveLoginData(core::ReadString(core::keys::Company),
                             core::ReadString(core::keys::User),
                             core::ReadString(core::keys::Password), server);
  }

  auto window = OpenCommandWindow("Sparescope", options.width, options.height, false,
                                  options.screenshot.empty(),
                                  options.gles ? platform::GlApi::Es30 : platform::GlApi::Core33);
  if (!window) {
    return 1;
  }
  platform::Log::Info(std::string("Window: ") +
                      (options.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " context on " +
                      window->GraphicsDeviceName() + (options.touch ? ", touch input only" : ""));
  screen::HeadlessScreen screenPlatform(options.width, options.height,
                                        options.dpi ? options.dpi : window->DisplayDpi());
  screenPlatform.deviceName = window->GraphicsDeviceName();
  // ScreenInfo is given a pointer to a local object, so the returns below put nullptr back first.
  screen::ScreenInfo::SetPlatform(&screenPlatform);
  screen::ScreenInfo::Reset();

  int result = 0;
  {
    // This inner block destroys the loop, UI and renderer before the screen platform is withdrawn
    // below, and while window still exists.
    platform::SteadyClock clock;
    platform::FrameLoop loop(clock);
    platform::CurlHttp http(net::HttpOptionsFromSettings());
    platform::Ui ui;
    // On a touch screen text input (the on-screen keyboard) runs only while a field has the
    // focus; desktops keep SDL's text input on throughout.
    SdlUiPlatform uiPlatform(*window, options.touch);
    if (options.touch) {
      ui.SetPlatform(&uiPlatform);
      window->StopTextInput();
    }
    platform::GlRenderer renderer;
    formats::QVLT_mat::SetResourceLoader(platform::Resources::LoadTexture);
    platform::UiPainter painter;
    Next next = Next::Menu;
    std::unique_ptr<MenuScreen> menu;
    std::unique_ptr<ViewerScreen> viewer;

    std::unique_ptr<platform::ReplayPlayer> player;
    // source is the outermost stage of input so far. A stage built below reads from the one
    // before: with --play and --record the order is window, player, recorder.
    platform::EventSource* source = window.get();
    if (!options.play.empty()) {
      platform::ReplayHost host;
      // The host's functions look at menu and viewer when they are called, so one replay carries
      // on across screen changes.
      host.ready = [&] { return (menu && menu->Ready()) || (viewer && viewer->Ready()); };
      host.readyTimeout = options.timeout;
      host.screenshot = [&](const std::filesystem::path& file) {
        std::vector<std::uint8_t> rgba;
        const bool captured =
            menu
                ? menu->Capture(renderer, painter, options.width, options.height, rgba)
                : viewer && viewer->Capture(renderer, painter, options.width, options.height, rgba);
        return captured && ui::WritePng(file, options.width, options.height, rgba, true);
      };
      player =
          std::make_unique<platform::ReplayPlayer>(ui, std::move(script), std::move(host), source);
      player->SetTouchOnly(options.touch);
      source = player.get();
    }
    platform::InputRecorder recorder(ui, source);
    if (!options.record.empty()) {
      if (!recorder.Open(options.record)) {
        std::fprintf(stderr, "sparescope: %s cannot be written\n", options.record.c_str());
        screen::ScreenInfo::SetPlatform(nullptr);
        return 1;
      }
      source = &recorder;
    }
    loop.SetEventSource(source);
    loop.GetInput().SetViewSize(options.width, options.height);
    loop.GetInput().SetTouchOnly(options.touch);
    loop.SetRenderCallback([&] {
      const platform::WindowSize size = window->DrawableSize();
      if (menu) {
        menu->Render(renderer, size.width, size.height);
      } else if (viewer) {
        viewer->Render(renderer, size.width, size.height);
      }
      painter.Paint(ui, size.width, size.height);
    });
    loop.SetPresentCallback([&] { window->Swap(); });

    // These flags mean done, so a step whose option was not given starts as done. A negative
    // readySince means that the current screen has not been ready yet.
    bool opened = options.open.empty();
    bool asked = !askPassword;
    bool selected = !options.select.has_value();
    double readySince = -1.0;
    int framesSinceReady = 0;
    const double start = clock.Now();
    while (!loop.QuitRequested()) {
      // The change is made here because a callback can come from inside the screen that would be
      // destroyed. The old screen goes before the new one is built, so the two never share ui and
      // loop. Ready time and frame count start again, but start does not.
      if (next != Next::None) {
        const Next screen = next;
        next = Next::None;
        menu.reset();
        viewer.reset();
        readySince = -1.0;
        framesSinceReady = 0;
        if (screen == Next::Quit) {
          break;
        }
        if (screen == Next::Menu) {
          MenuScreenOptions menuOptions;
          menuOptions.openViewer = [&next] { next = Next::Viewer; };
          menuOptions.reload = [&next] { next = Next::Menu; };
          menuOptions.quit = [&next] { next = Next::Quit; };
          menuOptions.setClipboard = [&window](const std::string& text) {
            window->SetClipboardText(text);
          };
          menu = std::make_unique<MenuScreen>(ui, loop, http, menuOptions);
        } else {
          ViewerScreenOptions viewerOptions;
          viewerOptions.goMenu = [&next] { next = Next::Menu; };
          viewerOptions.touch = options.touch || camera::MOBILE_PLATFORM;
          // The model tree's offline search reads the local models where the menu keeps them.
          search::TvSearch::SetOfflineRoot(catalogue::DataModule::offlinePath);
          viewer = std::make_unique<ViewerScreen>(ui, loop, http, viewerOptions);
        }
      }
      loop.Step();
      if (player && player->Error()) {
        std::fprintf(stderr, "sparescope: %s\n", player->Error()->c_str());
        result = 2;
        break;
      }
      const double now = clock.Now();
      const bool ready = (menu && menu->Ready()) || (viewer && viewer->Ready());
      if (ready && readySince < 0.0) {
        readySince = now;
      }
      if (menu && ready && !asked) {
        asked = true;
        menu->Menu().OpenLogin();
      }
      if (menu && ready && !opened && DataModule::menuTree) {
        // Set before the search, so a later return to the menu does not open the model again.
        opened = true;
        MenuNode* node = FindModel(DataModule::menuTree->root, options.open);
        if (!node) {
          platform::Log::Error("--open: the catalogue has no entry " + options.open);
          std::fprintf(stderr, "sparescope: the catalogue has no entry %s\n", options.open.c_str());
          result = 1;
          break;
        }
        // Load() has no arguments, so the node's parent and entry are put in place first. The
        // continue then lets a screen change it has asked for be made before a screenshot is
        // considered.
        DataModule::menuTree->selected = node->parent;
        menu->Menu().curModelEntry = node->modelEntry;
        menu->Menu().Load();
        continue;
      }
      // The rest serves the screenshot, so --select has no effect in a run without one.
      if (options.screenshot.empty() || !opened) {
        continue;
      }
      // The row is chosen in the first pass with a ready viewer, and continue skips the count
      // below, so the counted frames show the chosen row. A missing row is logged and the picture
      // still taken.
      if (viewer && ready && !selected) {
        selected = true;
        if (!viewer->SelectRow(*options.select)) {
          platform::Log::Warning("The part list has no row " + std::to_string(*options.select));
        }
        continue;
      }
      if (readySince >= 0.0) {
        ++framesSinceReady;
      }
      const bool timedOut = now - start > options.timeout;
      // Three counted passes and no font rebuild due make the picture complete enough to take.
      // With --after 2 and a screen ready at 5.0 s, it is taken in the first settled pass from 7.0
      // s on.
      const bool settled = framesSinceReady >= 3 && !ui.Fonts().NeedsRebuild();
      if ((readySince >= 0.0 && settled && now - readySince >= options.after) || timedOut) {
        // A timeout still writes a picture of what is there, but the run ends with 1.
        if (timedOut) {
          platform::Log::Error("The screen was not ready after " + std::to_string(options.timeout) +
                               " s");
          result = 1;
        }
        std::vector<std::uint8_t> rgba;
        const bool captured =
            menu
                ? menu->Capture(renderer, painter, options.width, options.height, rgba)
                : viewer && viewer->Capture(renderer, painter, options.width, options.height, rgba);
        if (!captured ||
            !ui::WritePng(options.screenshot, options.width, options.height, rgba, true)) {
          std::fprintf(stderr, "sparescope: the screenshot %s could not be written\n",
                       options.screenshot.c_str());
          result = 1;
        } else {
          platform::Log::Info("Took screenshot to: " + options.screenshot.string());
        }
        break;
      }
    }
    // After a break other than Quit the current screen still exists; it goes here while the UI,
    // loop and http it was built on are alive.
    menu.reset();
    viewer.reset();
  }
  screen::ScreenInfo::SetPlatform(nullptr);
  return result;
}

}  // namespace sparescope::app
