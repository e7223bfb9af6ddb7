#pragma once
// sparescope [--server URL] [--login COMPANY USER] [--open PATH] [--size WxH]
//            [--screenshot FILE.png [--after SECONDS]] [--select ROW]
//            [--play SCRIPT] [--record SCRIPT] [--touch] [--gles] [--dpi N] [--lang de|en]
//
// The application: the catalogue menu, and the viewer it opens, in one window. --server uses
// another catalogue server (stored as the login's server, and the demo account's for this run);
// --login logs in as USER of COMPANY with the password from the environment variable
// SPARESCOPE_PASSWORD, or asks for it in the login dialog when that is not set (a password is never
// an argument). --open PATH opens the catalogue entry whose path is PATH (company/Demo/gear-pump,
// or a local model's folder) in the viewer, as "View" does. --screenshot writes the picture of the
// menu once its tiles and previews have arrived (with --open: of the viewer once the model is
// ready, --select ROW choosing a part list row first), SECONDS later, and exits with 0. --play
// drives the application from a replay script (wait-ready waits for the menu's tiles or the
// viewer's model) and ends with 2 when a line fails; --record writes the user's actions as one.
// --touch runs the paths of a phone: the camera and the UI take fingers only (mouse events are
// ignored, a replay's mouse actions fail) and the on-screen keyboard's requests are logged;
// --gles asks for an OpenGL ES 3.0 context; --dpi sets the display's density (pixels per inch);
// --lang shows the texts in German or English whatever the system language is.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {

struct AppOptions {
  std::string server;
  std::optional<std::string> loginCompany;
  std::optional<std::string> loginUser;
  std::string open;
  int width = 1280;
  int height = 720;
  std::filesystem::path screenshot;
  double after = 0.0;
  double timeout = 120.0;
  std::optional<int> select;
  // A replay script to play, or a file to record the user's actions into.
  std::filesystem::path play;
  std::filesystem::path record;
  bool touch = false;
  bool gles = false;
  std::optional<float> dpi;
  // "de" or "en"; empty: the system language.
  std::string language;
};

// Reads the arguments (argv without the program name); a message on bad input.
std::optional<std::string> ParseAppOptions(const std::vector<std::string>& args,
                                           AppOptions& options);
// Runs the application until the user quits (or the screenshot is written); the exit code.
int RunApp(const AppOptions& options);

}  // namespace sparescope::app
