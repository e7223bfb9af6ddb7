#pragma once
// sparescope --view URL [--size WxH] [--dpi N] [--screenshot FILE.png [--after SECONDS]] [--select
// N
// [--isolate]]
//
// Opens one model's data folder ("http://…/data" or "file:///…/data") on the viewer screen in
// a window, as the catalogue does when the user opens a model: the settings keys the viewer
// reads are written first. With --screenshot, the window's picture (scene and UI) is written
// as PNG: the first frame drawn with the model ready, or SECONDS after that, read back from
// the window as it was drawn for display (not drawn again), and the program exits with 0; a
// load that ends without a model still ends with a screenshot and 0 (the reason is in the
// log). --select N selects the part list's row N (from 0) once the model is ready, and the
// frame that shows the selection is the picture; --isolate then shows that element alone,
// --where-used lists where its order number occurs. A local model's file is read and
// decompressed on a worker thread while the window opens (see ModelPrefetch).
//
// --play FILE drives the viewer from a replay script (platform/frame/Replay.h) through the
// same input path as the user's events; a line that cannot be read, a control that is not
// there and a failed expect-text end the program with the line's message and exit status 2.
// The script's screenshot writes the window's picture; wait-ready waits for the model.
// --record FILE writes what the user does in the same form.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {

struct ViewOptions {
  std::string url;
  int width = 1280;
  int height = 720;
  std::optional<float> dpi;  // --dpi: the display's density; else the system's
  std::filesystem::path screenshot;
  double after = 0.0;              // seconds after the model is ready
  double timeout = 300.0;          // seconds to wait for a ready viewer before giving up
  std::optional<int> select;       // part list row to select once ready
  bool isolate = false;            // --isolate: show the selected row's element alone
  bool whereUsed = false;          // --where-used: list where the selected row's number occurs
  std::string modelVersion = "1";  // "3": the structure description is in the model file
  std::filesystem::path play;      // a replay script to run
  std::filesystem::path record;    // where to record the user's actions
  // Called once the screenshot is written (or failed), with the exit code, while the screen
  // and the window still stand; the program passes one that flushes its log and ends the
  // process at once. Empty (tests): RunView tears everything down and returns.
  std::function<void(int result)> endOnceWritten;
  // The catalogue entry's order settings, which the catalogue menu writes when it opens a
  // model: its description (empty: the model folder's name), order address and whether the
  // user must enter a mail address.
  std::string modelName;
  std::string orderMail;
  bool mailRequired = false;
};

// Reads the view command's arguments (argv without the program name); a message on bad input.
std::optional<std::string> ParseViewOptions(const std::vector<std::string>& args,
                                            ViewOptions& options);

// The model keys the catalogue writes when it opens the model at the data folder url (any
// trailing "/" dropped): "Path", "DocumentsPath" (the sibling "documents" folder),
// "ModelName", "ModelServer", "ModelCompany", "ModelUser", "ModelURL", "ModelVersion",
// "ModelOnline", "ModelOrderScript", "ModelOrderMail", "ModelAdressesRequired".
struct ModelSettings {
  std::string path;
  std::string documentsPath;
  std::string name;
  std::string server;
  std::string company;
  std::string user;
  std::string modelUrl;
  std::string version;
  bool online = false;
  std::string orderMail;
  bool mailRequired = false;
};
ModelSettings ModelSettingsFor(const std::string& url, const std::string& version);
// Writes them into the settings store and saves it; false (logged) when saving failed.
bool WriteModelSettings(const ModelSettings& settings);

// Opens the window and runs the viewer; returns the process's exit code.
int RunView(const ViewOptions& options);

}  // namespace sparescope::app
