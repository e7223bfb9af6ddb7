#pragma once
// A private, empty SPARESCOPE_HOME for a fuzz target's whole run, so whatever a reader stores
// (settings, offline files) goes to a temporary folder, removed again when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sparescope::fuzz {

class FuzzHome {
 public:
  FuzzHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sparescope-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path = pattern;
    ::setenv("SPARESCOPE_HOME", path.c_str(), 1);
  }
  ~FuzzHome() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  FuzzHome(const FuzzHome&) = delete;
  FuzzHome& operator=(const FuzzHome&) = delete;

  const std::filesystem::path& Path() const { return path; }

  // The run's one home, made on first use.
  static const FuzzHome& Get() {
    static const FuzzHome home;
    return home;
  }

 private:
  std::filesystem::path path;
};

}  // namespace sparescope::fuzz
