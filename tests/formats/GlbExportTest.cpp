#include "ModelFixtures.h"
#include "formats/GlbExport.h"
#include "formats/QVLT_bin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <map>

namespace sparescope::formats {
namespace {

// The JSON chunk of a GLB.
nlohmann::json GlbJson(const std::vector<std::uint8_t>& glb) {
  EXPECT_GE(glb.size(), 20u);
  EXPECT_EQ(std::memcmp(glb.data(), "glTF", 4), 0);
  std::uint32_t length = 0;
  std::memcpy(&length, glb.data() + 12, 4);
  return nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length);
}

// Each placed node names its element, the meshes built by a reference record included, so
// that a picked mesh leads to its part.
TEST(ModelFileToGlbTest, NodesNameTheirElementAndReferencesShareMeshes) {
  const auto gzip = QVLT_bin::Compress(fixtures::WriteModel(3, fixtures::SampleRecords(3)));
  GlbSummary summary;
  std::string error;
  auto glb = ModelFileToGlb(gzip, glm::quat(1, 0, 0, 0), summary, error);
  ASSERT_TRUE(glb) << error;
  const nlohmann::json json = GlbJson(*glb);
  std::map<std::string, int> perElement;
  for (const auto& node : json["nodes"]) {
    perElement[node["extras"]["element"].get<std::string>()] += 1;
  }
  EXPECT_EQ(perElement, (std::map<std::string, int>{{"000001", 2}, {"000002", 2}}));
  EXPECT_EQ(summary.nodes, 4u);
  EXPECT_EQ(summary.meshes, 2u);  // the reference places the same two meshes again
  EXPECT_EQ(json["meshes"].size(), 2u);
  // The scene builder's state is left clean for the next caller.
  EXPECT_EQ(QVLT_bin::GetScene(), nullptr);
  EXPECT_TRUE(QVLT_bin::GetBuffer().empty());
}

TEST(ModelFileToGlbTest, RejectsWhatIsNoModelFile) {
  const std::vector<std::uint8_t> notGzip = {'Q', 'V', 'L', 3, 0, 0, 0};
  const auto shortModel = QVLT_bin::Compress(std::vector<std::uint8_t>{'Q', 'V'});
  const auto noNode = QVLT_bin::Compress(fixtures::WriteModel(3, {}));
  for (const auto& bytes : {notGzip, shortModel, noNode}) {
    GlbSummary summary;
    std::string error;
    EXPECT_FALSE(ModelFileToGlb(bytes, glm::quat(1, 0, 0, 0), summary, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace sparescope::formats
