#pragma once
// The data folder that --demo serves. The demo catalogue (machines, drawings, previews drawn
// with the renderer) is authoring work: the authoring tool writes it ("sparescope-model demo
// DIR"), so the server runs that program once and serves what it wrote; the server itself
// carries no renderer.

#include <filesystem>
#include <optional>
#include <string>

namespace sparescope::server {

struct DemoDataOptions {
  std::filesystem::path dataRoot;
  // The password of the demo company's administrator; none: the tool's own choice (its
  // environment's SPARESCOPE_DEMO_ADMIN_PASSWORD, else a random one). Handed to the tool in
  // its environment, never on its command line.
  std::optional<std::string> adminPassword;
  // The authoring tool's program (FindModelTool()); empty: none was found.
  std::filesystem::path modelTool;
};

struct DemoDataResult {
  bool ok = false;
  bool created = false;  // false: an existing catalogue was kept, or nothing was written
  std::string message;
};

// Keeps a data folder that already holds a catalogue (catalogue.db), has the tool write the
// demo catalogue into a missing or empty one, and refuses any other folder. Waits for the tool;
// its output goes to this process's stdout and stderr.
DemoDataResult PrepareDemoData(const DemoDataOptions& options);

// The authoring tool beside the server program (an installed pair), else where the build puts
// it (<build>/tools beside <build>/server); empty when neither is an executable file or the
// program's path is empty.
std::filesystem::path FindModelTool(const std::filesystem::path& serverProgram);

}  // namespace sparescope::server
