#pragma once
// A child process for the crash tests: started with extra environment variables, its stdout
// and stderr in files, killed with SIGKILL or waited for.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sparescope::crash {

std::string ReadWhole(const std::filesystem::path& file);

class ChildProcess {
 public:
  // Starts program with args; env entries are set (an empty value removes the variable).
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::filesystem::path& outFile,
               const std::filesystem::path& errFile);
  // Kills a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid > 0; }
  // SIGKILL, then reaps it. True when it was still running (not already ended by itself).
  bool Kill();
  // Waits for the end; the exit status, or -1 when it was killed by a signal or ran past
  // timeout (then it is killed).
  int Wait(std::chrono::milliseconds timeout);
  // Waits until the error file (the log) holds text; false when the child ended first or time
  // ran out.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitForTextIn(errFile, text, timeout);
  }
  // The same for the output file.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitForTextIn(outFile, text, timeout);
  }
  bool Running();
  std::string OutputText() const { return ReadWhole(outFile); }
  std::string ErrorText() const { return ReadWhole(errFile); }

 private:
  bool WaitForTextIn(const std::filesystem::path& file, const std::string& text,
                     std::chrono::milliseconds timeout);

  pid_t pid = -1;
  int status = 0;
  bool reaped = false;
  std::filesystem::path outFile;
  std::filesystem::path errFile;
};

}  // namespace sparescope::crash
