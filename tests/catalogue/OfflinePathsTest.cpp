// Paths from outside stay inside the offline folder; folders.txt.

#include "CatalogueFixture.h"

#include "catalogue/OfflinePaths.h"

namespace sparescope::catalogue::testing {
namespace {

namespace fs = std::filesystem;

using OfflinePaths = CatalogueTest;

// A path passes by where it leads, not by how it looks. A link out of the folder is refused and a
// link within it is accepted, and parts that do not exist yet are allowed. The folder itself, as
// "." or "", does not pass.
TEST_F(OfflinePaths, OnlyPathsBelowTheFolderPass) {
  fs::create_directories(offline / "pump" / "data");
  fs::create_directories(home.Path() / "elsewhere");
  fs::create_directory_symlink(home.Path() / "elsewhere", offline / "link-out");
  fs::create_directory_symlink(offline / "pump", offline / "link-in");
  struct Case {
    const char* relative;
    bool allowed;
  };
  const Case cases[] = {
      {"pump", true},
      {"pump/data/info.xml", true},
      {"pump/", true},
      {"new/folder/file.png", true},
      {"link-in/data", true},
      {"a..b/c", true},
      {"", false},
      {"/", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../x", false},
      {"pump/../../x", false},
      {"pump\\..\\..\\x", false},
      {".", false},
      {"./", false},
      {"link-out", false},
      {"link-out/file", false},
  };
  for (const Case& c : cases) {
    auto path = ConfinedPath(offline, c.relative, "test");
    EXPECT_EQ(path.has_value(), c.allowed) << c.relative;
    if (path) {
      std::string relative = c.relative;
      while (relative.back() == '/') {
        relative.pop_back();
      }
      // Trailing slashes are dropped from the result, but links are not resolved: "link-in/data"
      // comes back under that name.
      EXPECT_EQ(*path, offline / relative);
    }
  }
  EXPECT_TRUE(log.Has("Refused path outside the offline folder: ../x (test)"));
}

TEST_F(OfflinePaths, FoldersTxtLines) {
  // The byte order mark, carriage returns, blank lines and trailing spaces are dropped. "/gear/"
  // becomes "data/gear" without its last slash, while the root line "/" becomes "data/" and keeps
  // it.
  EXPECT_EQ(ReadFoldersTxt("\xEF\xBB\xBF/\r\n/gear/\r\n\n/gear/shaft/ \n"),
            (std::vector<std::string>{"data/", "data/gear", "data/gear/shaft"}));
  EXPECT_EQ(ReadFoldersTxt(""), std::vector<std::string>{});
  // The last line counts even without a line feed.
  EXPECT_EQ(ReadFoldersTxt("/"), std::vector<std::string>{"data/"});
}

}  // namespace
}  // namespace sparescope::catalogue::testing
