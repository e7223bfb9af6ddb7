/*
 * Runs the model command line tool inside the test process and checks its exit status, output and
 * error text. The tests write their input files to a temporary folder, pass argument lists to Tool
 * and compare the ToolRun it returns. They cover a text model converted and then listed, rejected
 * arguments and files, and models above the size limit. The last two also check that a failed run
 * leaves no output file behind.
 */
#include "model/ModelTool.h"

#include "formats/QVLT_bin.h"
#include "platform/gzip/ModelLimit.h"
#include "platform/log/Log.h"
#include "support/GzipBomb.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace sparescope::tools {
namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // Log output to stderr is off only while the tool runs. Messages written to err are still
  // captured, because the tool gets its own streams.
  platform::Log::SetStderr(false);
  const int status = RunModelTool(args, out, err);
  platform::Log::SetStderr(true);
  return {status, out.str(), err.str()};
}

// Three "t" records, one "m" record with three vertices and one triangle, and one "r" record. The
// counts expected from "info" follow from these, so change both together.
const char* TEXT_MODEL =
    "QVL\n1\n"
    "t\n\nroot\n0 0 0\n0 0 0 1\n1 1 1\n"
    "t\nroot\n000001\n0 0 0\n0 0 0 1\n1 1 1\n"
    "m\n3\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n1 0 0 1\n"
    "t\nroot\n000002\n2 0 0\n0 0 0 1\n1 1 1\n"
    "r\nroot\n000001\n";

TEST(ModelTool, ConvertsATextModelAndListsItsRecords) {
  testing::TempDir dir;
  std::ofstream(dir.Path() / "m.txt") << TEXT_MODEL;
  for (bool raw : {false, true}) {
    const auto out = (dir.Path() / (raw ? "m.bin" : "m.gz")).string();
    std::vector<std::string> args = {"convert", (dir.Path() / "m.txt").string(), out};
    if (raw) {
      args.push_back("--raw");
    }
    const ToolRun convert = Tool(args);
    ASSERT_EQ(convert.status, 0) << convert.err;
    std::ifstream file(out, std::ios::binary);
    unsigned char first = static_cast<unsigned char>(file.get());
    // 0x1F is the first byte of a gzip stream, so it must be there by default and absent with
    // --raw.
    EXPECT_EQ(first == 0x1F, !raw);

    const ToolRun info = Tool({"info", out});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("version: 1\n"), std::string::npos);
    // Three "t" records plus one node for the mesh give 4.
    EXPECT_NE(info.out.find("transforms: 4\n"), std::string::npos);  // the mesh gets its own node
    EXPECT_NE(info.out.find("meshes: 1\n"), std::string::npos);
    EXPECT_NE(info.out.find("references: 1\n"), std::string::npos);
    EXPECT_NE(info.out.find("vertices: 3\ntriangles: 1\n"), std::string::npos);
    EXPECT_NE(info.out.find("records end: complete\n"), std::string::npos);
  }
}

TEST(ModelTool, ReportsBadInputAndUsage) {
  testing::TempDir dir;
  std::ofstream(dir.Path() / "bad.txt") << "QVX\n1\n";
  std::ofstream(dir.Path() / "junk.gz") << "<html>not a model</html>";
  struct Case {
    std::vector<std::string> args;
    int status;
    // Only a part of the message is compared. Status 2 goes with a bad command line, status 1 with
    // a file that cannot be read or parsed.
    const char* errPart;
  } cases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"convert", "only-one"}, 2, "usage:"},
      {{"convert", "a", "b", "--factor", "x"}, 2, "--factor needs a number"},
      {{"convert", (dir.Path() / "bad.txt").string(), (dir.Path() / "o.gz").string()},
       1,
       "is not a valid text model"},
      {{"info", (dir.Path() / "missing.gz").string()}, 1, "cannot read"},
      {{"info", (dir.Path() / "junk.gz").string()}, 1, "is not a model file"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "o.gz"));
}

TEST(ModelTool, RefusesModelsLargerThanTheLimit) {
  testing::TempDir dir;
  const std::uint64_t limit = platform::MODEL_LIMIT_BYTES;
  // About 1 MB that unpacks to one byte more than the limit.
  const std::string bomb = (dir.Path() / "bomb.gz").string();
  const std::vector<std::uint8_t> bombBytes = testing::ZeroBomb(limit + 1);
  std::ofstream(bomb, std::ios::binary)
      .write(reinterpret_cast<const char*>(bombBytes.data()),
             static_cast<std::streamsize>(bombBytes.size()));
  // A raw file one byte above the limit, made sparse.
  const std::string huge = (dir.Path() / "huge.bin").string();
  // The temporary stream closes at the end of this statement, so the three bytes are in the file
  // before it is resized.
  std::ofstream(huge) << "QVL";
  std::filesystem::resize_file(huge, limit + 1);
  const std::string png = (dir.Path() / "p.png").string();
  const std::string tail = " is larger than the limit of " + std::to_string(limit) + " bytes\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"info", bomb}, "info: " + bomb + tail},
      {{"render", huge, png}, "render: " + huge + tail},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1);
    // The whole error text must match, so a second message or a missing newline fails too.
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace sparescope::tools
