// The application's entry point: the catalogue menu and the viewer in one window, or one of
// the single-purpose commands (--view, --gallery, --version, --help).

#include "app/AppCommand.h"
#include "app/DocumentCommand.h"
#include "app/Gallery.h"
#include "app/ViewCommand.h"
#include "core/Build.h"
#include "core/LNG.h"
#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/window/SdlWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SPARESCOPE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. The test is
// nested because a preprocessor without __has_feature could not parse the call in a shared
// condition.
#define SPARESCOPE_SANITIZED 1
#endif
#endif
#ifndef SPARESCOPE_SANITIZED
// Gives the macro a value in every build, so main can test it with a plain #if.
#define SPARESCOPE_SANITIZED 0
#endif

namespace {

using namespace sparescope;

// The text is itself the printf format, so a percent sign added to it must be written twice. It
// goes to standard output even after a bad command line, while the error line before it goes to
// standard error.
void PrintUsage() {
  std::printf(
      "usage: sparescope [--server URL] [--login COMPANY USER] [--open PATH] [--size WxH]\n"
      "                  [--screenshot FILE.png [--after SECONDS]] [--select ROW]\n"
      "                  [--play SCRIPT] [--record SCRIPT] [--touch] [--gles] [--dpi N]\n"
      "                  [--lang de|en]\n"
      "       sparescope --version | --help\n"
      "       sparescope --view URL [--size WxH] [--dpi N] [--screenshot FILE.png [--after S]]\n"
      "                  [--select ROW [--isolate] [--where-used]] [--model-version V]\n"
      "                  [--timeout SECONDS] [--play SCRIPT] [--record SCRIPT]\n"
      "                  [--model-name TEXT] [--order-mail ADDR] [--mail-required yes|no]\n"
      "       sparescope --gallery --screenshot FILE.png [--size WxH] [--dpi N] [--lang de|en]\n"
      "       sparescope --gallery --play SCRIPT [--record SCRIPT] [--size WxH] [--dpi N]\n"
      "       sparescope --document FILE.pdf|URL [--page N] [--size WxH] [--screenshot OUT.png]\n"
      "                  [--timeout SECONDS]\n"
      "Starts Sparescope on the catalogue menu. Settings and the log live in the data folder\n"
      "($SPARESCOPE_HOME, else $XDG_DATA_HOME/sparescope).\n"
      "--server uses another catalogue server (kept as the login's server; the demo login\n"
      "uses it too).\n"
      "--login logs in as USER of COMPANY with the password from the environment variable\n"
      "SPARESCOPE_PASSWORD, or asks for it in the login dialog (never an argument).\n"
      "--open opens the catalogue entry with that path (company/Demo/gear-pump) in the viewer\n"
      "as \"View\" does; --screenshot then writes the viewer's picture once the model is\n"
      "ready (--select ROW selects a part list row first), else the menu's picture once its\n"
      "tiles and previews have arrived, SECONDS later, and exits.\n"
      "--gallery shows one of each UI element at the given size (1280x720), density (the\n"
      "display's, else 96) and language, writes its pages as PNG files (FILE.png, FILE-2.png,\n"
      "...) and exits.\n"
      "--view opens the model in the data folder URL (http://.../data or file:///.../data)\n"
      "in the viewer; with --screenshot it writes the window's picture once the model is\n"
      "ready (or SECONDS later) and exits.\n"
      "--document opens the PDF viewer on a document at page N (from 1); with --screenshot it\n"
      "writes the picture once the page is drawn and exits (1 when it cannot be shown).\n"
      "--play drives the window from a replay script (one action a line: click NAME, type TEXT,\n"
      "key NAME, wait SECONDS, screenshot FILE.png, expect-text NAME TEXT, quit, ...; see the\n"
      "README); a bad line ends the program with exit status 2. --record writes what you do\n"
      "in the same form.\n"
      "--touch takes touch input only, as a phone does: fingers turn, pinch and explode the\n"
      "model and press the controls, the mouse is ignored (a replay's mouse actions fail), and\n"
      "the on-screen keyboard's requests are logged. --gles asks for an OpenGL ES 3.0 context.\n"
      "--dpi sets the display's density in pixels per inch (controls are sized in millimetres).\n"
      "--lang shows the texts in German (de) or English (en), whatever the system language.\n");
}

}  // namespace

// Chooses one mode, lets that mode's parser check the arguments, runs it and returns its result as
// the exit status. A command line the parser refuses ends with status 2.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The text table follows the platform's preferred locales (the gallery sets its own).
  core::LNG::SetSystemLanguageProvider(&platform::SdlWindow::SystemLanguage);
  // The first mode word in argument order decides, wherever it stands, and the parser still gets
  // the whole list. This loop runs before the one for --version and --help, so "--version
  // --gallery" goes to the gallery's parser and prints no version.
  for (const std::string& arg : args) {
    if (arg == "--view") {
      app::ViewOptions options;
      // The parser fills options and returns a text only on error. It runs before the log file is
      // set, so a refused command line leaves the log alone.
      if (const auto error = app::ParseViewOptions(args, options)) {
        std::fprintf(stderr, "sparescope: %s\n", error->c_str());
        PrintUsage();
        return 2;
      }
      platform::Log::SetFile(platform::Fs::DataFolder() / "sparescope.log");
#if !SPARESCOPE_SANITIZED
      // With a screenshot the picture is the whole job: once it is written the process ends
      // at once. Sanitizer builds take everything down in order, so the leak check at exit
      // still sees what the program would have freed.
      options.endOnceWritten = [](int result) {
        platform::Log::SetFile({});
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(result);
      };
#endif
      // Comes back here when the callback above was not compiled in or was never called; the log
      // is then closed in the normal way.
      const int result = app::RunView(options);
      platform::Log::SetFile({});
      return result;
    }
    // Same order as for --view, but without a callback that ends the process: RunDocument always
    // has to return before the log is closed and its result becomes the exit status.
    if (arg == "--document") {
      app::DocumentOptions options;
      if (const auto error = app::ParseDocumentOptions(args, options)) {
        std::fprintf(stderr, "sparescope: %s\n", error->c_str());
        PrintUsage();
        return 2;
      }
      platform::Log::SetFile(platform::Fs::DataFolder() / "sparescope.log");
      const int result = app::RunDocument(options);
      platform::Log::SetFile({});
      return result;
    }
    // Has the same steps again: parse, open the log, run, close the log. A change to how the log
    // is opened or closed has to be made in all four modes.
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
  // Reached only when no mode word was found. The first of these options wins and the rest of the
  // line is not checked, so "--help --foo" prints the usage and returns 0. Neither option opens
  // the log file.
  for (const std::string& arg : args) {
    if (arg == "--version") {
      std::printf("%s\n", core::Build::GetVersionFull().c_str());
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
  }
  app::AppOptions options;
  // Everything left is for the menu and viewer window, including an empty command line. An
  // argument that none of the loops above knows is first judged here.
  if (const auto error = app::ParseAppOptions(args, options)) {
    std::fprintf(stderr, "sparescope: %s\n", error->c_str());
    PrintUsage();
    return 2;
  }
  // Set before the first Info call, so the start line with the version goes to the file too.
  platform::Log::SetFile(platform::Fs::DataFolder() / "sparescope.log");
  platform::Log::Info("Start " + core::Build::GetVersionFull());
  const int result = app::RunApp(options);
  // The empty path detaches the log from its file once RunApp has returned, so messages from the
  // run itself still reach it.
  platform::Log::SetFile({});
  return result;
}
