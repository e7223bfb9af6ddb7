/*
 * Checks how the data and documents folders follow from the environment, and how files are
 * written, read and refused. The folder tests change environment variables and the working
 * directory, which belong to the whole process, so they put the old values back before ending.
 * Failures are tested in pairs: one call throws, its counterpart reports the same problem in its
 * result.
 */
#include "platform/fs/Fs.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace sparescope::platform {
namespace {

TEST(Fs, FoldersFollowSparescopeHome) {
  testing::TempHome home;
  EXPECT_EQ(Fs::DataFolder(), home.Path());
  EXPECT_EQ(Fs::DocumentsFolder(), home.Path() / "Documents");
}

TEST(Fs, WithoutSparescopeHomeXdgFoldersAreUsed) {
  testing::TempDir dir;
  const char* oldHome = std::getenv("SPARESCOPE_HOME");
  // Copied before the variable is removed, since the pointer from getenv may not survive that.
  std::string saved = oldHome ? oldHome : "";
  ::unsetenv("SPARESCOPE_HOME");
  ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  // Written into the folder that XDG_CONFIG_HOME names, where the documents folder is looked up.
  std::ofstream(dir.Path() / "user-dirs.dirs")
      << "# comment\nXDG_DOCUMENTS_DIR=\"" << dir.Path().string() << "/Docs\"\n";
  // An XDG folder is shared, so the program's own name is appended; SPARESCOPE_HOME is used as it
  // is.
  EXPECT_EQ(Fs::DataFolder(), dir.Path() / "data" / "sparescope");
  EXPECT_EQ(Fs::DocumentsFolder(), dir.Path() / "Docs");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  if (oldHome) {
    ::setenv("SPARESCOPE_HOME", saved.c_str(), 1);
  }
}

// Sets an environment variable for one scope, restoring the old value (or its absence).
class EnvValue {
 public:
  // A null value removes the variable for the scope.
  EnvValue(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) {
      previous = old;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvValue() {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  const char* name;
  // Empty means the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> previous;
};

TEST(Fs, RelativeRootsAreTakenFromTheWorkingDirectoryOnce) {
  testing::TempDir dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  {
    EnvValue home("SPARESCOPE_HOME", "relhome");
    EXPECT_EQ(Fs::DataFolder(), dir.Path() / "relhome");
    EXPECT_EQ(Fs::DocumentsFolder(), dir.Path() / "relhome" / "Documents");
  }
  {
    EnvValue home("SPARESCOPE_HOME", nullptr);
    EnvValue xdg("XDG_DATA_HOME", "./reldata/");
    // Paths compare element by element, so the leading dot and trailing slash must have been
    // removed.
    EXPECT_EQ(Fs::DataFolder(), dir.Path() / "reldata" / "sparescope");
    // A change of directory later in the run moves nothing.
    std::filesystem::current_path(dir.Path().parent_path());
    EXPECT_EQ(Fs::DataFolder(), dir.Path() / "reldata" / "sparescope");
  }
  // Leaves the temporary folder before it is cleaned up.
  std::filesystem::current_path(cwd);
}

TEST(Fs, WriteCreatesFoldersAndReadsBack) {
  testing::TempDir dir;
  const auto file = dir.Path() / "a" / "b" / "c.bin";
  const std::vector<std::uint8_t> data = {1, 2, 0, 255};
  Fs::WriteAllBytes(file, data);
  EXPECT_EQ(Fs::ReadAllBytes(file), data);
  // No partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
  // One byte over four: the old content must be replaced, not overwritten in part.
  Fs::WriteAllBytes(file, std::vector<std::uint8_t>{9});
  EXPECT_EQ(Fs::ReadAllBytes(file), std::vector<std::uint8_t>{9});
}

TEST(Fs, FilesWithoutASizeAreReadToTheirEnd) {
  // The kernel's files report a size of 0 and hold text all the same; an empty file stays empty.
  const auto status = Fs::ReadFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  const std::string text(status->begin(), status->end());
  EXPECT_TRUE(text.starts_with("Name:")) << text.substr(0, 40);
  testing::TempDir dir;
  const std::vector<std::uint8_t> none;
  Fs::WriteAllBytes(dir.Path() / "empty", none);
  EXPECT_TRUE(Fs::ReadAllBytes(dir.Path() / "empty").empty());
}

TEST(Fs, FailuresThrowOrGiveNothing) {
  testing::TempDir dir;
  EXPECT_THROW(Fs::ReadAllBytes(dir.Path() / "missing"), std::filesystem::filesystem_error);
  EXPECT_FALSE(Fs::ReadFile(dir.Path() / "missing").has_value());
  // A folder exists but has no bytes to read, so it fails like a missing file.
  EXPECT_THROW(Fs::ReadAllBytes(dir.Path()), std::filesystem::filesystem_error);
  EXPECT_FALSE(Fs::ReadFile(dir.Path()).has_value());
  std::ofstream(dir.Path() / "file") << "x";
  // A folder cannot be created below a plain file.
  EXPECT_ANY_THROW(Fs::WriteAllBytes(dir.Path() / "file" / "sub", std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(Fs::WriteFile(dir.Path() / "file" / "sub", std::vector<std::uint8_t>{1}));
}

}  // namespace
}  // namespace sparescope::platform
