// The application's entry point. The window and screens come with the window layer; until
// then the program reports its version and the state it would start from.

#include "app/Gallery.h"
#include "app/ViewCommand.h"
#include "core/Build.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/RenderModeRules.h"
#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/window/SdlWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sparescope;

const char* RenderModeName(core::QVLT_RenderMode mode) {
  switch (mode) {
    case core::QVLT_RenderMode::MatCap:
      return "MatCap";
    case core::QVLT_RenderMode::Legacy:
      return "Legacy";
    case core::QVLT_RenderMode::PBR:
      return "PBR";
    case core::QVLT_RenderMode::DS:
      return "DS";
    case core::QVLT_RenderMode::FLAT:
      return "FLAT";
  }
  return "?";
}

void PrintUsage() {
  std::printf(
      "usage: sparescope [--version] [--help]\n"
      "       sparescope --view URL [--size WxH] [--screenshot FILE.png [--after SECONDS]]\n"
      "                  [--select ROW] [--model-version V] [--timeout SECONDS]\n"
      "                  [--play SCRIPT] [--record SCRIPT]\n"
      "                  [--model-name TEXT] [--order-mail ADDR] [--mail-required yes|no]\n"
      "       sparescope --gallery --screenshot FILE.png [--size WxH] [--dpi N] [--lang de|en]\n"
      "       sparescope --gallery --play SCRIPT [--record SCRIPT] [--size WxH] [--dpi N]\n"
      "Starts Sparescope. Settings and the log live in the data folder ($SPARESCOPE_HOME,\n"
      "else $XDG_DATA_HOME/sparescope).\n"
      "--gallery shows one of each UI element at the given size (1280x720), density (the\n"
      "display's, else 96) and language, writes its pages as PNG files (FILE.png, FILE-2.png,\n"
      "...) and exits.\n"
      "--view opens the model in the data folder URL (http://.../data or file:///.../data)\n"
      "in the viewer; with --screenshot it writes the window's picture once the model is\n"
      "ready (or SECONDS later) and exits.\n"
      "--play drives the window from a replay script (one action a line: click NAME, type TEXT,\n"
      "key NAME, wait SECONDS, screenshot FILE.png, expect-text NAME TEXT, quit, ...; see the\n"
      "README); a bad line ends the program with exit status 2. --record writes what you do\n"
      "in the same form.\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The text table follows the platform's preferred locales (the gallery sets its own).
  core::LNG::SetSystemLanguageProvider(&platform::SdlWindow::SystemLanguage);
  for (const std::string& arg : args) {
    if (arg == "--view") {
      app::ViewOptions options;
      if (const auto error = app::ParseViewOptions(args, options)) {
        std::fprintf(stderr, "sparescope: %s\n", error->c_str());
        PrintUsage();
        return 2;
      }
      platform::Log::SetFile(platform::Fs::DataFolder() / "sparescope.log");
      const int result = app::RunView(options);
      platform::Log::SetFile({});
      return result;
    }
    if (arg == "--gallery") {
      app::GalleryOptions options;
      if (const auto error = app::ParseGalleryOptions(args, options)) {
        std::fprintf(stderr, "sparescope: %s\n", error->c_str());
        PrintUsage();
        return 2;
      }
      platform::Log::SetFile(platform::Fs::DataFolder() / "sparescope.log");
      const int result = app::RunGallery(options);
      platform::Log::SetFile({});
      return result;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", core::Build::GetVersionFull().c_str());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
    std::fprintf(stderr, "sparescope: unknown argument %s\n", argv[i]);
    PrintUsage();
    return 2;
  }

  const auto dataFolder = platform::Fs::DataFolder();
  platform::Log::SetStderr(false);
  platform::Log::SetFile(dataFolder / "sparescope.log");
  platform::Log::Info("Start " + core::Build::GetVersionFull());

  core::LNG::Init();
  core::ApplyStoredRenderMode(core::RenderModeReader::CatalogueStartUp);
  core::ApplyStoredColliderSettings();

  std::printf("Sparescope %s\n", core::Build::GetVersionFull().c_str());
  std::printf("Data folder:      %s\n", dataFolder.c_str());
  std::printf("Catalogue server: %s\n", core::GLB::GetLoginServer().c_str());
  std::printf("Render mode:      %s\n", RenderModeName(core::GLB::renderMode));
  std::printf("Picking:          %s\n", core::GLB::useMeshColliders ? "mesh colliders" : "octree");
  std::printf("Language:         %s (%s)\n", core::LNG::GetSystemLanguage().c_str(),
              core::LNG::Get("MNU_EXIT", "Exit").c_str());
  std::printf(
      "\nThis build holds the core state, the settings store, the text table and the model\n"
      "formats (see sparescope-model). The catalogue menu and the model viewer open here once\n"
      "the window layer is part of the build.\n");
  platform::Log::SetFile({});
  return 0;
}
