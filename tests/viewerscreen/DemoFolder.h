#pragma once
// The demo gear pump written as a model folder (data/ and documents/) in a temporary folder,
// for the viewer screen's tests and the real-window test.

#include "demo/DemoCatalogue.h"
#include "demo/DemoMachines.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sparescope::testing {

inline std::string FileUrl(const std::filesystem::path& folder) {
  return "file://" + folder.string();
}

class DemoFolder {
 public:
  DemoFolder() : model(tools::GearPump()) {
    std::string error;
    written = tools::WriteModelFolder(model, dir.Path() / "gear-pump", {}, error);
    EXPECT_TRUE(written) << error;
  }
  std::filesystem::path Folder() const { return dir.Path() / "gear-pump"; }
  std::string DataUrl() const { return FileUrl(Folder() / "data"); }

  TempDir dir;
  tools::DemoModel model;
  bool written = false;
};

}  // namespace sparescope::testing
