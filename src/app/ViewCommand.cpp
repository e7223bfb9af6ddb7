/*
 * Runs the viewer on one model from the command line. ParseViewOptions fills the options or
 * returns an error message; RunView derives the model's settings from the URL, saves them, and
 * builds the window, renderer, UI and viewer screen around one frame loop. The viewer screen is
 * not handed the URL, so the settings are written before it is built. Without a screenshot path
 * the loop runs until a quit or a replay error; with one, the render callback fills a pixel buffer
 * once the picture has settled, and the loop writes it and ends. A replay error returns 2, other
 * failures 1.
 */
#include "app/ViewCommand.h"

#include "app/CommandValues.h"
#include "app/CommandWindow.h"

#include "app/ModelPrefetch.h"
#include "app/SdlScreen.h"
#include "app/SdlUiPlatform.h"
#include "app/ViewerScreen.h"
#include "app/WhereUsedPanel.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/RenderModeRules.h"
#include "core/SettingsKeys.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "net/TransferLimits.h"
#include "platform/clock/Clock.h"
#include "platform/frame/Replay.h"
#include "platform/gzip/ModelLimit.h"
#include "platform/http/CurlHttp.h"
#include "platform/log/Log.h"
#include "platform/render/Resources.h"
#include "platform/settings/Settings.h"
#include "platform/ui/InputRecorder.h"
#include "platform/ui/ReplayPlayer.h"
#include "platform/window/SdlWindow.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "search/TvSearch.h"
#include "ui/ScreenShotWithDimensions.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace sparescope::app {

namespace {

// The path segments of a URL after its scheme and authority ("http://h:1/a/b" gives a, b).
std::vector<std::string> Segments(std::string_view rest) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t slash = rest.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? rest.size() : slash;
    // Empty pieces are dropped, so doubled and trailing slashes add nothing: "a//b/" gives a and
    // b.
    if (end > start) {
      segments.emplace_back(rest.substr(start, end - start));
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return segments;
}

}  // namespace

std::optional<std::string> ParseViewOptions(const std::vector<std::string>& args,
                                            ViewOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Once a URL is stored, a repeated --view falls through to the errors below, as does one with
    // no value after it.
    if (arg == "--view" && options.url.empty() && i + 1 < args.size()) {
      options.url = args[++i];
      continue;
    }
    // These two take no value, so they are handled before the test that demands one.
    if (arg == "--isolate" || arg == "--where-used") {
      (arg == "--isolate" ? options.isolate : options.whereUsed) = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      return arg + " needs a value";
    }
    // The index moves on to the value here, and the loop's own step then leaves the pair behind.
    const std::string& value = args[++i];
    if (arg == "--size") {
      if (std::string error = ParseSizeOption(value, 64, options.width, options.height);
          !error.empty()) {
        return error;
      }
    } else if (arg == "--dpi") {
      if (std::string error = ParseDpi(value, options.dpi); !error.empty()) {
        return error;
      }
    } else if (arg == "--screenshot") {
      options.screenshot = value;
    } else if (arg == "--after") {
      if (!ParseSeconds(value, options.after)) {
        return "--after wants a number of seconds, not " + value;
      }
    } else if (arg == "--timeout") {
      if (!ParseSeconds(value, options.timeout) || options.timeout <= 0.0) {
        return "--timeout wants a positive number of seconds, not " + value;
      }
    } else if (arg == "--select") {
      int row = 0;
      if (!ParseInt(value, row) || row < 0) {
        return "--select wants a row number from 0, not " + value;
      }
      options.select = row;
    } else if (arg == "--model-version") {
      options.modelVersion = value;
    } else if (arg == "--play") {
      options.play = value;
    } else if (arg == "--record") {
      options.record = value;
    } else if (arg == "--model-name") {
      options.modelName = value;
    } else if (arg == "--order-mail") {
      options.orderMail = value;
    } else if (arg == "--mail-required") {
      if (value != "yes" && value != "no") {
        return "--mail-required wants yes or no, not " + value;
      }
      options.mailRequired = value == "yes";
    } else {
      return "unknown argument " + arg;
    }
  }
  if (options.url.empty()) {
    return "--view needs the URL of a model's data folder";
  }
  // Prefixes are compared as written, so upper case schemes are refused. A local URL needs three
  // slashes, which means an empty host.
  const bool web = options.url.starts_with("http://") || options.url.starts_with("https://");
  if (!web && !options.url.starts_with("file:///")) {
    return "--view wants an http://, https:// or file:/// URL, not " + options.url;
  }
  // This waits until the loop is done because the options may come in any order. An --after of 0
  // passes without a screenshot, as it asks for no delay.
  if (options.after > 0.0 && options.screenshot.empty()) {
    return "--after needs --screenshot";
  }
  return std::nullopt;
}

ModelSettings ModelSettingsFor(const std::string& url, const std::string& version) {
  ModelSettings settings;
  std::string path = url;
  // Trailing slashes go first: the cuts by 4 and 5 characters further down count on the path
  // ending exactly in "data".
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  settings.path = path;
  const std::size_t scheme = path.find("://");
  const std::size_t authorityEnd = scheme == std::string::npos ? 0 : path.find('/', scheme + 3);
  settings.online = path.starts_with("http://") || path.starts_with("https://");
  std::vector<std::string> segments;
  if (authorityEnd != std::string::npos) {
    segments = Segments(std::string_view(path).substr(authorityEnd + 1));
  }
  // The documents sit beside the data folder; a URL that does not end in "data" gets a
  // "documents" folder inside it.
  const bool endsInData = !segments.empty() && segments.back() == "data";
  // Only the last 4 characters are replaced, so "/a/data" becomes "/a/documents", while "/a/b"
  // becomes "/a/b/documents".
  settings.documentsPath =
      endsInData ? path.substr(0, path.size() - 4) + "documents" : path + "/documents";
  // Without "data" the last segment is the model's own folder: "company/c1/m1/data" gives the name
  // m1, the company c1 and, online, the model URL "company/c1/m1".
  if (endsInData) {
    segments.pop_back();
  }
  settings.name = segments.empty() ? path : segments.back();
  if (settings.online) {
    settings.server = path.substr(0, authorityEnd);
    // Catalogue paths read company/<company>/<model folder>.
    std::string modelPath;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      modelPath += (i ? "/" : "") + segments[i];
      // The first "company" segment with another one after it decides; later ones do not replace
      // it.
      if (segments[i] == "company" && i + 1 < segments.size() && settings.company.empty()) {
        settings.company = segments[i + 1];
      }
    }
    settings.modelUrl = modelPath;
  } else {
    // The 5 characters cut are "/data". A local model keeps its scheme here, whereas an online one
    // keeps only the path below the server.
    settings.modelUrl = endsInData ? path.substr(0, path.size() - 5) : path;
  }
  settings.user = core::GLB::loginData.user;
  settings.version = version;
  return settings;
}

bool WriteModelSettings(const ModelSettings& settings) {
  using namespace core::keys;
  // The keys are written without testing for empty values, so a local model also overwrites the
  // server and company of an earlier online one.
  core::WriteString(Path, settings.path);
  core::WriteString(DocumentsPath, settings.documentsPath);
  core::WriteString(ModelName, settings.name);
  core::WriteString(ModelServer, settings.server);
  core::WriteString(ModelCompany, settings.company);
  core::WriteString(ModelUser, settings.user);
  core::WriteString(ModelURL, settings.modelUrl);
  core::WriteString(ModelVersion, settings.version);
  core::WriteInt(ModelOnline, settings.online ? 1 : 0);
  core::WriteString(ModelOrderScript, "");
  core::WriteString(ModelOrderMail, settings.orderMail);
  core::WriteInt(ModelAdressesRequired, settings.mailRequired ? 1 : 0);
  core::GLB::isOnline = settings.online;
  if (settings.online) {
    // The model's server answers the scripts (the model tree search) as a login's would.
    core::GLB::loginData.server = settings.server;
  }
  // The keys and the GLB fields have already changed when Save runs; a false result makes RunView
  // stop with 1 before a window is opened.
  return platform::Settings::Instance().Save();
}

namespace {

constexpr int MAX_SETTLE_FRAMES = 3;

// Milliseconds since the command began, for the phase lines of the log.
class PhaseTimer {
 public:
  // The cast drops fractions, so 1.9 ms is logged as 1. Counting starts when the object is made,
  // which is why RunView creates it first.
  void Log(std::string_view phase) const {
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    platform::Log::Info("View: " + std::string(phase) + " at " + std::to_string(ms) + " ms");
  }

 private:
  std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
};

}  // namespace

int RunView(const ViewOptions& options) {
  const PhaseTimer phases;
  core::LNG::SetSystemLanguageProvider(&platform::SdlWindow::SystemLanguage);
  platform::ReplayScript script;
  // The script is read before any setting is changed, so a bad file leaves the stored model as it
  // was.
  if (!options.play.empty()) {
    if (const auto error = platform::ReadReplayFile(options.play, script)) {
      std::fprintf(stderr, "sparescope: %s\n", error->c_str());
      return 2;
    }
  }
  core::LNG::Init();
  core::ApplyStoredColliderSettings();
  ModelSettings modelSettings = ModelSettingsFor(options.url, options.modelVersion);
  // The overrides must be in place before WriteModelSettings, which stores the name and mail
  // values.
  if (!options.modelName.empty()) {
    modelSettings.name = options.modelName;
  }
  modelSettings.orderMail = options.orderMail;
  modelSettings.mailRequired = options.mailRequired;
  if (!WriteModelSettings(modelSettings)) {
    std::fprintf(stderr, "sparescope: the settings could not be saved (see the log)\n");
    return 1;
  }
  platform::Log::Info("View " + options.url);
  // A local model file is read and decompressed while the window and the screen are made.
  ModelPrefetch prefetch(modelSettings.path + "/000.gz", platform::MODEL_LIMIT_BYTES);

  // A window to work in can be resized (the screen follows); a screenshot keeps its size.
  auto window = OpenCommandWindow("Sparescope", options.width, options.height,
                                  options.screenshot.empty(), options.screenshot.empty());
  if (!window) {
    return 1;
  }
  phases.Log("window open");
  // A screenshot is laid out for the size asked, whatever size the window system gave.
  screen::HeadlessScreen screenPlatform(options.width, options.height,
                                        options.dpi ? options.dpi : window->DisplayDpi());
  screenPlatform.deviceName = window->GraphicsDeviceName();
  // A window to work in is laid out at its real size, and again after each resize.
  SdlScreen liveScreen(*window);
  // ScreenInfo is given the address of a local object, so both candidates live outside the block
  // below, and the pointer is taken back before RunView returns.
  screen::ScreenInfo::SetPlatform(options.screenshot.empty()
                                      ? static_cast<screen::ScreenPlatform*>(&liveScreen)
                                      : &screenPlatform);
  screen::ScreenInfo::Reset();

  // What is made in this block is destroyed at its end, in reverse order, while the window still
  // exists, so GL objects can be released with their context still there.
  int result = 0;
  {
    platform::SteadyClock clock;
    platform::FrameLoop loop(clock);
    platform::CurlHttp curl(net::HttpOptionsFromSettings());
    PrefetchedHttp http(curl, prefetch);
    // The hook is global but refers to the local prefetch, so it is cleared after the loop. The
    // early returns above come before it is set.
    formats::QVLT_bin::decompressedSource = [&prefetch](std::span<const std::uint8_t> gz,
                                                        std::uint64_t maxBytes) {
      return prefetch.TakeDecompressed(gz, maxBytes);
    };
    platform::Ui ui;
    SdlUiPlatform uiPlatform(*window);
    ui.SetPlatform(&uiPlatform);
    platform::GlRenderer renderer;
    // The materials take their MatCap from the renderer's named textures.
    formats::QVLT_mat::SetResourceLoader(platform::Resources::LoadTexture);
    platform::UiPainter painter;
    ViewerScreenOptions screenOptions;
    // There is no catalogue screen to go back to: the menu button ends the program.
    screenOptions.goMenu = [&loop] { loop.RequestQuit(); };
    phases.Log("renderer and UI made");
    ViewerScreen screen(ui, loop, http, screenOptions);
    phases.Log("screen built");
    loop.SetEventSource(window.get());
    std::unique_ptr<platform::ReplayPlayer> player;
    platform::EventSource* source = window.get();
    if (!options.play.empty()) {
      platform::ReplayHost host;
      host.ready = [&screen] { return screen.Ready(); };
      host.readyTimeout = options.timeout;
      // Replay pictures are drawn anew at the size asked rather than read from the window, so the
      // window's real size does not matter to them.
      host.screenshot = [&](const std::filesystem::path& file) {
        std::vector<std::uint8_t> rgba;
        return screen.Capture(renderer, painter, options.width, options.height, rgba) &&
               ui::WritePng(file, options.width, options.height, rgba, true);
      };
      player =
          std::make_unique<platform::ReplayPlayer>(ui, std::move(script), std::move(host), source);
      source = player.get();
    }
    // The event sources form a chain: the player is given the window, and the recorder whichever
    // of the two is current, so a replay can itself be recorded. The loop gets the outermost one
    // further down.
    platform::InputRecorder recorder(ui, source);
    if (!options.record.empty()) {
      if (!recorder.Open(options.record)) {
        std::fprintf(stderr, "sparescope: %s cannot be written\n", options.record.c_str());
        // A result of 1 keeps the frame loop from starting, yet the clean-up at the end still
        // runs.
        result = 1;
      }
      source = &recorder;
    }
    loop.SetEventSource(source);
    loop.GetInput().SetViewSize(options.width, options.height);
    // The picture is the frame drawn for the window, read back before it is shown: the first
    // frame that draws the ready model (and the selection asked for), SECONDS later with
    // --after. A frame whose painting asked for a font size not built yet drew that text
    // scaled; the next frame, with the size built, is taken instead (up to MAX_SETTLE_FRAMES).
    double readySince = -1.0;
    int framesSinceReady = 0;
    bool selected = !options.select.has_value();
    bool shot = false;
    std::vector<std::uint8_t> rgba;
    loop.SetRenderCallback([&] {
      const platform::WindowSize size = window->DrawableSize();
      screen.Render(renderer, size.width, size.height);
      painter.Paint(ui, size.width, size.height);
      // A frame drawn with coarse meshes while the view moved is not the picture.
      if (options.screenshot.empty() || !selected || !screen.Ready() || screen.DrewCoarse()) {
        return;
      }
      // The loop sets readySince only after a step, so in the first ready frame it is still
      // negative and counts as no wait; without --after that very frame can be taken. With
      // readySince at 4.0 and --after 2, frames drawn before 6.0 are passed over.
      const double waited = readySince < 0.0 ? 0.0 : clock.Now() - readySince;
      // The count grows after the step, so the callback adds 1 for the frame in hand. Counts 0, 1
      // and 2 stand for the first, second and third ready frames, and the third passes even if a
      // font size still has to be built.
      const bool settled = framesSinceReady + 1 >= MAX_SETTLE_FRAMES || !ui.Fonts().NeedsRebuild();
      if (!settled || waited < options.after) {
        return;
      }
      phases.Log("capture begins");
      if (size.width == options.width && size.height == options.height) {
        shot = platform::GlRenderer::ReadFramebuffer(size.width, size.height, rgba);
      } else {
        // The window system gave another size: the picture is drawn again at the size asked.
        shot = screen.Capture(renderer, painter, options.width, options.height, rgba);
      }
      if (!shot) {
        rgba.clear();
        shot = true;  // written as a failure below
      }
    });
    loop.SetPresentCallback([&] { window->Swap(); });

    const double start = clock.Now();
    int frames = 0;
    while (result == 0 && !loop.QuitRequested()) {
      loop.Step();
      if (player && player->Error()) {
        std::fprintf(stderr, "sparescope: %s\n", player->Error()->c_str());
        result = 2;
        break;
      }
      if (++frames == 1) {
        phases.Log("first frame drawn");
      }
      const double now = clock.Now();
      if (readySince < 0.0 && screen.Ready()) {
        readySince = now;
        phases.Log("ready after " + std::to_string(frames) + " frames");
        // Ready is also reached when a load ends with no model. That is only logged: the result
        // stays 0 and a screenshot is still taken.
        if (!screen.Manager().instanced) {
          platform::Log::Warning("View: the load of " + options.url +
                                 " ended without a model (see the lines above)");
        } else {
          platform::Log::Info("View: ready after " + std::to_string(now - start) + " s, " +
                              std::to_string(screen.Manager().ElementCount()) + " parts");
        }
      }
      // The selection, the timeout and the writing below belong to screenshot runs; a run to work
      // in goes straight to its next step.
      if (options.screenshot.empty()) {
        continue;
      }
      if (readySince >= 0.0) {
        ++framesSinceReady;
      }
      if (readySince >= 0.0 && !selected) {
        // The flag is set before the row is tried, so a missing row is warned about once and the
        // picture is then taken without a selection, isolation or where-used search.
        selected = true;
        if (!screen.SelectRow(*options.select)) {
          platform::Log::Warning("View: the part list has no row " +
                                 std::to_string(*options.select));
        } else {
          if (options.isolate) {
            screen.Manager().ToggleIsolate();
          }
          if (options.whereUsed) {
            screen.WhereUsed().Start(search::TvSearch::BuildPath());
          }
        }
        continue;  // the next frame draws the selection
      }
      // The timeout covers the wait for the viewer to be ready, not the --after delay that
      // follows. When it passes, the screen is captured and written as it stands, and the result
      // of 1 reports the failure.
      const bool timedOut = !shot && readySince < 0.0 && now - start > options.timeout;
      if (timedOut) {
        platform::Log::Error("View: the viewer was not ready after " +
                             std::to_string(options.timeout) + " s");
        result = 1;
        phases.Log("capture begins");
        screen.Capture(renderer, painter, options.width, options.height, rgba);
        shot = true;
      }
      if (!shot) {
        continue;
      }
      // An empty buffer is how a failed capture arrives here, so it is tested before the pixels
      // are handed on.
      if (rgba.empty() ||
          !ui::WritePng(options.screenshot, options.width, options.height, rgba, true)) {
        std::fprintf(stderr, "sparescope: the screenshot %s could not be written\n",
                     options.screenshot.c_str());
        result = 1;
      } else {
        platform::Log::Info("Took screenshot to: " + options.screenshot.string());
        phases.Log("screenshot written");
      }
      // This is reached after a failed write too, then with a result of 1. If the callback
      // returns, or none is set, the break leads to the ordinary teardown.
      if (options.endOnceWritten) {
        // The picture is on disk: the process ends here, without taking the scene, the GL
        // context and the window down one object at a time.
        options.endOnceWritten(result);
      }
      break;
    }
    formats::QVLT_bin::decompressedSource = nullptr;
  }
  screen::ScreenInfo::SetPlatform(nullptr);
  return result;
}

}  // namespace sparescope::app
