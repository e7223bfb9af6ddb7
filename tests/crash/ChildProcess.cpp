/*
 * Starts a program with posix_spawn, sends its output to two files, and lets a test poll it, wait
 * for it or kill it. Running() is the base of the other calls: it collects the exit status without
 * blocking and sets reaped, after which the pid is not used for waiting or killing again. A pid of
 * -1 marks a failed start.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace sparescope::crash {

// Gives an empty string if the file cannot be opened, so callers may poll before it exists.
std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& outFile,
                           const std::filesystem::path& errFile)
    : outFile(outFile), errFile(errFile) {
  std::vector<std::string> environment;
  // Inherits the variables that env does not name. An entry of env replaces the inherited one, and
  // an empty value removes it from the child.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (env.count(name) == 0) {
      environment.push_back(text);
    }
  }
  for (const auto& [name, value] : env) {
    if (!value.empty()) {
      environment.push_back(name + "=" + value);
    }
  }
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Points into the strings of argv, so argv must not change from here until the spawn. Both
  // pointer lists need a closing null.
  std::vector<char*> argPointers;
  for (std::string& arg : argv) {
    argPointers.push_back(arg.data());
  }
  argPointers.push_back(nullptr);
  std::vector<char*> envPointers;
  for (std::string& entry : environment) {
    envPointers.push_back(entry.data());
  }
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argPointers.data(),
                  envPointers.data()) != 0) {
    // Later calls test for this value, since kill() or waitpid() with -1 would address more than
    // one process.
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  Kill();
}

// Once a child has been collected, the system may give its pid to another process, hence the check
// of reaped first.
bool ChildProcess::Running() {
  if (pid <= 0 || reaped) {
    return false;
  }
  if (::waitpid(pid, &status, WNOHANG) == pid) {
    reaped = true;
    return false;
  }
  return true;
}

// Returns true only if the child was still running. The blocking waitpid after the signal keeps it
// from staying a zombie.
bool ChildProcess::Kill() {
  if (!Running()) {
    return false;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  reaped = true;
  return true;
}

// Returns -1 for a timeout, for death by a signal and for a failed start; a timeout also kills the
// child.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::WaitForTextIn(const std::filesystem::path& file, const std::string& text,
                                 std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ReadWhole(file).find(text) != std::string::npos) {
      return true;
    }
    if (!Running() || std::chrono::steady_clock::now() > end) {
      // Reads once more, because the child may have written the text after the read above and then
      // exited.
      return ReadWhole(file).find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace sparescope::crash
