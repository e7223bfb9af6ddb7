/*
 * Makes sure that a data folder holds a demo catalogue, running a separate authoring tool when it
 * has none. PrepareDemoData keeps an existing catalogue.db, refuses other non-empty folders, and
 * otherwise starts the tool, waits for it and checks that the file has appeared. FindModelTool
 * searches near the server program and returns an empty path when it finds nothing, which
 * PrepareDemoData reports as a missing tool.
 */
#include "server/DemoData.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace sparescope::server {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MODEL_TOOL = "sparescope-model";
constexpr std::string_view PASSWORD_VARIABLE = "SPARESCOPE_DEMO_ADMIN_PASSWORD";

bool IsMissingOrEmpty(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    // exists also returns false when the path cannot be examined; just a plain "not there" leaves
    // ec clear and counts as missing.
    return !ec;
  }
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

bool IsExecutableFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

// This process's environment with the administrator's password set (when one is given).
std::vector<std::string> ToolEnvironment(const std::optional<std::string>& adminPassword) {
  std::vector<std::string> variables;
  const std::string prefix = std::string(PASSWORD_VARIABLE) + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    // With a new password an inherited entry is dropped, so the tool sees the variable once.
    // Without one the environment passes through unchanged, including a password set there.
    if (!adminPassword || std::string_view(*entry).substr(0, prefix.size()) != prefix) {
      variables.emplace_back(*entry);
    }
  }
  if (adminPassword) {
    variables.push_back(prefix + *adminPassword);
  }
  return variables;
}

// Runs the tool with these arguments and waits for it; its exit status, or -1 when it could not
// be started or did not exit normally.
int RunTool(const fs::path& tool, const std::vector<std::string>& args,
            std::vector<std::string> environment, std::string& failure) {
  std::vector<std::string> argvText;
  argvText.push_back(tool.string());
  argvText.insert(argvText.end(), args.begin(), args.end());
  // The pointers are taken once argvText is complete, as adding strings could move the text they
  // point to. The list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& v : environment) {
    envp.push_back(v.data());
  }
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself and does not set errno. The tool's path is used as
  // given, with no search through PATH.
  const int spawned = posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (spawned != 0) {
    failure = std::string("cannot start it: ") + std::strerror(spawned);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    if (errno != EINTR) {
      failure = std::string("cannot wait for it: ") + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) {
    // A non-zero status leaves failure empty; the caller words that message itself.
    return WEXITSTATUS(status);
  }
  failure = WIFSIGNALED(status) ? "it ended on signal " + std::to_string(WTERMSIG(status))
                                : "it did not exit";
  return -1;
}

}  // namespace

DemoDataResult PrepareDemoData(const DemoDataOptions& options) {
  const fs::path& root = options.dataRoot;
  std::error_code ec;
  // Tested before the check for an empty folder, which a folder with a catalogue would fail.
  if (fs::is_regular_file(root / "catalogue.db", ec)) {
    return {true, false, "Serving the existing catalogue in " + root.string()};
  }
  if (!IsMissingOrEmpty(root)) {
    return {false, false, "Not an empty folder: " + root.string()};
  }
  if (options.modelTool.empty()) {
    return {false, false,
            "The authoring tool " + std::string(MODEL_TOOL) +
                ", which writes the demo catalogue, was not found beside the server"};
  }
  std::string failure;
  const int status = RunTool(options.modelTool, {"demo", root.string()},
                             ToolEnvironment(options.adminPassword), failure);
  if (status != 0) {
    if (failure.empty()) {
      failure = "it ended with exit status " + std::to_string(status);
    }
    return {false, false,
            "The demo catalogue was not written by " + options.modelTool.string() + ": " + failure};
  }
  // Exit status 0 alone is not taken as success; the catalogue file must be there too.
  if (!fs::is_regular_file(root / "catalogue.db", ec)) {
    return {false, false, options.modelTool.string() + " wrote no catalogue into " + root.string()};
  }
  return {true, true, "Demo catalogue written to " + root.string()};
}

fs::path FindModelTool(const fs::path& serverProgram) {
  if (serverProgram.empty()) {
    return {};
  }
  const fs::path folder = serverProgram.parent_path();
  // For a program in "x/bin" this tries "x/bin/sparescope-model" and then
  // "x/tools/sparescope-model"; the first executable file wins.
  for (const fs::path& candidate :
       {folder / MODEL_TOOL, folder.parent_path() / "tools" / MODEL_TOOL}) {
    if (IsExecutableFile(candidate)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace sparescope::server
