#pragma once
// A fresh, empty SPARESCOPE_HOME for one test; removed again (with the old value restored)
// when the object goes away.

#include <filesystem>
#include <optional>
#include <string>

namespace sparescope::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
  std::optional<std::string> previous;
};

// A fresh empty folder below the system's temporary folder, removed in the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

}  // namespace sparescope::testing
