/*
 * Checks which parts count as search hits, first by calling SearchMark on single children, then by
 * loading a served model and reading the viewer's blink flags. The helpers write a model of
 * separate boxes and a matching description, and the fixture answers the viewer's requests with
 * them. Search data and responses must be in place before Load.
 */
#include "ViewerFixture.h"

#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sparescope::viewer::test {
namespace {

using core::GLB;

// A unit box at x offset i as one mesh of 12 triangles.
formats::MeshRecord Box(float x) {
  formats::MeshRecord m;
  // The bits of i pick the corner, bit 0 for x, bit 1 for y and bit 2 for z: i = 5 gives (x + 1,
  // 0, 1).
  for (int i = 0; i < 8; ++i) {
    m.positions.push_back(
        {x + ((i & 1) ? 1.0f : 0.0f), (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
  }
  m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.vertexCount = 8;
  m.triangleCount = 12;
  m.colour = {0.8f, 0.2f, 0.2f, 1.0f};
  return m;
}

// A model of `nodes` element nodes, one box each.
std::vector<std::uint8_t> Boxes(int nodes) {
  formats::ModelWriter writer(1);
  writer.Write(
      formats::TransformRecord{"", "root", glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  for (int i = 0; i < nodes; ++i) {
    const std::string name = StructureDescription::NameFromId(i + 1);
    writer.Write(
        formats::TransformRecord{"root", name, glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
    // Boxes are 1 wide and start 2 apart, which leaves a gap of 1: the second spans x from 2 to 3.
    writer.Write(Box(2.0f * static_cast<float>(i)));
  }
  return writer.Take();
}

// Both texts are inserted unescaped, so they must not contain XML special characters.
std::string Occurrence(const std::string& name, const std::string& description) {
  return "<Occurrence DisplayName=\"" + name + "\" DataType=\"Part\" IsBuyPart=\"No\">" +
         "<Property DisplayName=\"Description\" Value=\"" + description + "\"/></Occurrence>";
}

class LoadingAndSelectionTest : public ViewerFixture {
 protected:
  void ServeModel(int nodes, const std::string& info) {
    http.Respond(std::string(MODEL_URL) + "/info.xml", platform::FakeResponse::Ok(info));
    const auto packed = formats::QVLT_bin::Compress(Boxes(nodes));
    http.Respond(std::string(MODEL_URL) + "/000.gz",
                 platform::FakeResponse::Ok({packed.begin(), packed.end()}));
    http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
                 platform::FakeResponse::Ok("<Documents/>"));
  }
  void Load() {
    Open();
    RunUntilReady();
    for (int i = 0; i < 4; ++i) {
      Frame();
    }
  }
};

// Search hits compare in lower case beyond ASCII: a German "Ö" matches the "ö" searched for.
TEST(SearchMarkTest, LowerCaseCoversLettersBeyondAscii) {
  struct Case {
    const char* description;
    const char* value;
    bool hit;
  };
  // The entry ending in \xFF is not valid UTF-8, yet its readable part must still match.
  const Case cases[] = {
      {"Ölfilter", "öl", true},    {"ÖLWANNE", "ölw", true}, {"ŁOŻYSKO", "łoży", true},
      {"ΑΝΤΛΙΑ", "αντλ", true},    {"НАСОС", "насос", true}, {"Dichtung \xFF", "dichtung", true},
      {"Luftfilter", "öl", false},
  };
  core::SearchData search;
  search.success = true;
  search.field = "Description";
  for (const Case& c : cases) {
    CadChild child;
    child.description = c.description;
    search.value = c.value;
    EXPECT_EQ(StructureDescription::SearchMark(child, search), c.hit) << c.description;
  }
}

TEST_F(LoadingAndSelectionTest, SearchHitsWithUmlautsBlink) {
  GLB::searchData.success = true;
  GLB::searchData.field = "Description";
  GLB::searchData.value = "öl";
  ServeModel(2, "<Model DisplayName=\"M\">" + Occurrence("a", "Ölfilter") +
                    Occurrence("b", "Luftfilter") + "</Model>");
  Load();
  // One flag per element in description order; "Luftfilter" does not contain "öl". A single hit is
  // enough to turn renderNormal off.
  EXPECT_EQ(mm->blink, (std::vector<bool>{true, false}));
  EXPECT_FALSE(mm->renderNormal);
}

}  // namespace
}  // namespace sparescope::viewer::test
