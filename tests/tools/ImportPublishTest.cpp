// An imported model folder as the other programs take it: the viewer shows it
// (sparescope --view ... --screenshot) and the catalogue server publishes it as it is.

#include "CadFixture.h"
#include "model/ModelTool.h"
#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sparescope::tools {
namespace {

namespace fs = std::filesystem;

// Single quotes keep the shell from splitting a path at blanks or expanding characters in it. The
// path must not contain a single quote itself.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// Gives an empty string when the file can't be opened, so it can be used in failure messages.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a fresh import of the fixture assembly, split into sub-models. The tool runs
// inside the test process, while the viewer and the server run as programs of their own and
// inherit SPARESCOPE_HOME from home through the environment.
class ImportedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path step = dir.Path() / "machine.step";
    ASSERT_TRUE(fixtures::WriteFixtureAssembly(step));
    std::ostringstream out, err;
    platform::Log::SetStderr(false);
    const int status = RunModelTool({"import", step.string(), "--out", model.string(), "--name",
                                     "Test machine", "--split-assemblies"},
                                    out, err);
    // Comes before the assertion, which would otherwise leave the log silent for later tests when
    // the import fails.
    platform::Log::SetStderr(true);
    ASSERT_EQ(status, 0) << err.str();
  }

  testing::TempHome home;
  testing::TempDir dir;
  // Initialised from dir, so it has to be declared after it.
  fs::path model = dir.Path() / "machine";
};

TEST_F(ImportedFolder, TheViewerShowsIt) {
  const fs::path picture = dir.Path() / "view.png";
  const fs::path log = dir.Path() / "view.log";
  // No display: the viewer renders headless through EGL.
  const std::string command = "env -u DISPLAY " + Quoted(SPARESCOPE_APP) + " --view " +
                              Quoted("file://" + (model / "data").string()) +
                              " --size 640x480 --screenshot " + Quoted(picture) + " > " +
                              Quoted(log) + " 2>&1";
  // The command sends both output streams to the log file, so the log is what explains a failed
  // run.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(log);
  const std::string lines = ReadText(log);
  EXPECT_NE(lines.find("View: ready after"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("ended without a model"), std::string::npos) << lines;

  int width = 0, height = 0, channels = 0;
  // The last argument makes stb convert to three channels whatever the file holds; the factor 3 in
  // the lookup below depends on it.
  stbi_uc* pixels = stbi_load(picture.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr) << picture;
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  const auto at = [&](int x, int y) {
    const stbi_uc* p = pixels + (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3;
    return glm::ivec3(p[0], p[1], p[2]);
  };
  // Right of the part list: the plates' green tops and the blue cover stand out of the grey
  // background.
  const glm::ivec3 background = at(630, 440);
  int green = 0, blue = 0, covered = 0, samples = 0;
  // Every fourth pixel in both directions gives 95 rows of 98, 9310 samples. The bounds below then
  // ask for more than 465 covered, 186 green and 46 blue ones.
  for (int y = 60; y < 440; y += 4) {
    for (int x = 240; x < 630; x += 4) {
      const glm::ivec3 c = at(x, y);
      const glm::ivec3 d = glm::abs(c - background);
      ++samples;
      covered += d.x + d.y + d.z > 30 ? 1 : 0;
      // Green has to lead both other channels by more than 60, so neither the grey background nor
      // the yellow of bracket B counts: in yellow, red is about as strong.
      green += c.g > c.r + 60 && c.g > c.b + 60 ? 1 : 0;
      blue += c.b > c.r + 60 && c.b > c.g + 60 ? 1 : 0;
    }
  }
  stbi_image_free(pixels);
  EXPECT_GT(covered, samples / 20) << covered << " of " << samples;
  EXPECT_GT(green, samples / 50) << green << " of " << samples;
  EXPECT_GT(blue, samples / 200) << blue << " of " << samples;
}

TEST_F(ImportedFolder, TheServerPublishesItAsItIs) {
  const fs::path data = dir.Path() / "server";
  const fs::path log = dir.Path() / "publish.log";
  const std::string command = Quoted(SPARESCOPE_SERVER) + " --data " + Quoted(data) +
                              " --publish " + Quoted(model) +
                              " --company Acme --folder Machines > " + Quoted(log) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(log);
  EXPECT_NE(ReadText(log).find("Published company/Acme/machine as \"Test machine\""),
            std::string::npos)
      << ReadText(log);
  const fs::path published = data / "company" / "Acme" / "machine";
  // The numbered folders are the two brackets. Elements are numbered in tree order, so bracket A
  // is 1, its three parts are 2 to 4 and bracket B is 5.
  for (const char* file :
       {"data/info.xml", "data/000.gz", "data/000001/000.gz", "data/000005/info.xml", "folders.txt",
        "documents/documents.xml", "machine.png"}) {
    EXPECT_TRUE(fs::is_regular_file(published / file)) << file;
  }
  // The list of sub-models must arrive unchanged, as it names the folders checked above.
  EXPECT_EQ(ReadText(published / "folders.txt"), ReadText(model / "folders.txt"));
}

}  // namespace
}  // namespace sparescope::tools
