// sparescope-model import: the model folders made from CAD and mesh files, written here
// through Open CASCADE and found in Debian packages, and what a damaged file leaves behind.

#include "CadFixture.h"
#include "formats/ModelReader.h"
#include "formats/QVLT_bin.h"
#include "import/ModelFolderWriter.h"
#include "model/ModelTool.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sparescope::tools {
namespace {

namespace fs = std::filesystem;

// Third-party files: a STEP assembly and an IGES part from FreeCAD's IDF library
// (tests/data/import, see NOTE there) and meshes of Debian's assimp-testmodels package.
const fs::path DATA = fs::path(SPARESCOPE_SOURCE_DIR) / "tests" / "data" / "import";
// The tests that use this folder fail, and are not skipped, when the package is not installed.
const fs::path ASSIMP_MODELS = "/usr/share/assimp/models";

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool inside this process and returns what it printed. The log is kept off stderr only
// for the duration of the call.
ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  platform::Log::SetStderr(false);
  const int status = RunModelTool(args, out, err);
  platform::Log::SetStderr(true);
  return {status, out.str(), err.str()};
}

// "name: N" from the tool's summary.
long Summary(const std::string& out, const std::string& name) {
  // Skips the name and the two characters ": ", then reads digits up to the first other character:
  // "sub-models: 2" gives 2. A name that is not in the text gives -1, so a "greater than 0" check
  // fails on it. The first match counts.
  const size_t at = out.find(name + ": ");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + name.size() + 2));
}

// One Occurrence element of an info.xml, with its properties keyed by display name.
struct Occurrence {
  std::string displayName;
  std::string dataType;
  std::map<std::string, std::string> properties;
  std::map<std::string, std::string> userDefined;

  // A missing property and one with an empty value both give "", so a check against "" doesn't
  // tell them apart.
  std::string Property(const std::string& name) const {
    const auto found = properties.find(name);
    return found == properties.end() ? "" : found->second;
  }
};

// Returns the occurrences in document order, which is the order of the element numbers: index 0 is
// element "000001". A file that can't be parsed fails the test and gives an empty list.
std::vector<Occurrence> Occurrences(const fs::path& infoXml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(infoXml.c_str())) << infoXml;
  std::vector<Occurrence> out;
  for (pugi::xml_node o : doc.document_element().children("Occurrence")) {
    Occurrence occurrence{
        o.attribute("DisplayName").value(), o.attribute("DataType").value(), {}, {}};
    for (pugi::xml_node p : o.children("Property")) {
      occurrence.properties[p.attribute("DisplayName").value()] = p.attribute("Value").value();
    }
    for (pugi::xml_node u : o.child("UDPs").children("UDP")) {
      occurrence.userDefined[u.attribute("DisplayName").value()] = u.attribute("Value").value();
    }
    out.push_back(std::move(occurrence));
  }
  return out;
}

// The records of one model file sorted by kind, each list in file order. complete stays false
// unless the reader came to the end of the data.
struct Records {
  std::vector<formats::MeshRecord> meshes;
  std::vector<formats::ReferenceRecord> references;
  std::vector<formats::TransformRecord> transforms;
  bool complete = false;
};

// Loads the file into the buffer QVLT_bin keeps for the process and reads the records from there,
// so each call replaces what an earlier LoadGZ left. The result holds records of its own and stays
// usable after the next call.
Records ReadModel(const fs::path& gz) {
  Records out;
  platform::Log::SetStderr(false);
  const bool loaded = formats::QVLT_bin::LoadGZ(gz);
  platform::Log::SetStderr(true);
  EXPECT_TRUE(loaded) << gz;
  if (!loaded) {
    return out;
  }
  formats::ModelReader reader(formats::QVLT_bin::GetBuffer());
  while (auto record = reader.Next()) {
    if (auto* m = std::get_if<formats::MeshRecord>(&*record)) {
      out.meshes.push_back(std::move(*m));
    } else if (auto* r = std::get_if<formats::ReferenceRecord>(&*record)) {
      out.references.push_back(*r);
    } else if (auto* t = std::get_if<formats::TransformRecord>(&*record)) {
      out.transforms.push_back(*t);
    }
  }
  // The loop ends in the same way on damaged data, so only the stop reason tells a whole file from
  // a broken one.
  out.complete = reader.Stop().reason == formats::ReadStopReason::EndOfData;
  return out;
}

// Turns the mesh colours into text in whole percent, red, green, blue and alpha, so that float
// noise doesn't matter: blue at half transparency becomes "0,0,100,50". As a set it says which
// colours occur, not how often.
std::set<std::string> ColourKeys(const Records& records) {
  std::set<std::string> keys;
  for (const formats::MeshRecord& m : records.meshes) {
    const glm::ivec4 c = glm::ivec4(glm::round(m.colour * 100.0f));
    keys.insert(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
                std::to_string(c.a));
  }
  return keys;
}

// Gives each test an empty folder of its own and writes the fixture assembly into it on request.
class Import : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path Fixture(bool iges = false) {
    // The extension has to fit the content, as the import is given nothing else that names the
    // format.
    const fs::path file = dir.Path() / (iges ? "machine.igs" : "machine.step");
    EXPECT_TRUE(fixtures::WriteFixtureAssembly(file, iges));
    return file;
  }
};

TEST_F(Import, AStepAssemblyKeepsItsTreeNamesColoursAndSharedParts) {
  // The plate's product gets an id of its own, its part number.
  const fs::path step = Fixture();
  std::ifstream in(step, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string product = "PRODUCT('Plate P-100','Plate P-100'";
  // Makes sure that the writer's text is as expected; without a match, replace would be called
  // with npos and throw.
  ASSERT_NE(text.find(product), std::string::npos);
  text.replace(text.find(product), product.size(), "PRODUCT('P-100','Plate P-100'");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the tool reads it.
  std::ofstream(step, std::ios::binary | std::ios::trunc) << text;

  const fs::path model = dir.Path() / "machine";
  const ToolRun run = Tool({"import", step.string(), "--out", model.string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<Occurrence> elements = Occurrences(model / "data" / "info.xml");
  // Ends the test on a wrong count, since the elements are reached by index below.
  ASSERT_EQ(elements.size(), static_cast<size_t>(fixtures::FIXTURE_OCCURRENCES));
  // Tree order, instance names as display names, product names as descriptions.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"Bracket A", "Assembly", "Bracket"}, {"Base plate", "Part", "Plate P-100"},
      {"Bolt 1", "Part", "Bolt M8x30"},     {"Bolt 2", "Part", "Bolt M8x30"},
      {"Bracket B", "Assembly", "Bracket"}, {"Base plate", "Part", "Plate P-100"},
      {"Bolt 1", "Part", "Bolt M8x30"},     {"Bolt 2", "Part", "Bolt M8x30"},
      {"Cover", "Part", "Cover C-7"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, type, description] = expected[i];
    EXPECT_EQ(elements[i].displayName, name) << i;
    EXPECT_EQ(elements[i].dataType, type) << i;
    EXPECT_EQ(elements[i].Property("Description"), description) << i;
  }
  EXPECT_EQ(elements[1].Property("Dimension"), "100 x 60 x 10");
  EXPECT_EQ(elements[1].Property("Order Number"), "P-100");
  // Both placements of the plate show the same part number, as it belongs to the product and not
  // to the instance.
  EXPECT_EQ(elements[5].Property("Order Number"), "P-100");
  EXPECT_EQ(elements[2].Property("Order Number"), "") << "a bolt's id is its name";
  // The plate's material with its density: 60 cm^3 of steel; the bracket weighs what its
  // parts of known mass weigh.
  EXPECT_EQ(elements[1].userDefined, (std::map<std::string, std::string>{{"Material", "S235"}}));
  EXPECT_EQ(elements[1].Property("Weight"), "471");
  EXPECT_EQ(elements[0].Property("Weight"), "471");
  EXPECT_EQ(elements[2].Property("Weight"), "");

  const Records records = ReadModel(model / "data" / "000.gz");
  EXPECT_TRUE(records.complete);
  // Plate (two colours), bolt, the bolt in bracket B's instance colour and the cover are
  // stored once; the other three instances refer to them.
  EXPECT_EQ(records.meshes.size(), 5u);
  // Nine occurrences less the two brackets leave seven parts. Four of them are stored with meshes
  // (plate, bolt, yellow bolt, cover) and three are references; the plate's second colour makes
  // the fifth mesh.
  ASSERT_EQ(records.references.size(), 3u);
  EXPECT_EQ(records.references[0].elementName, "000003");  // Bolt 2 -> Bolt 1
  EXPECT_EQ(records.references[1].elementName, "000002");  // the second plate
  EXPECT_EQ(records.references[2].elementName, "000007");  // Bolt 2 -> Bolt 1 of bracket B
  // 75,75,78 is the colour given to bracket A's bolts, which have none in the file. The yellow
  // appears only through bracket B's bolts, since the plate keeps its own red and green there.
  EXPECT_EQ(ColourKeys(records),
            (std::set<std::string>{"100,0,0,100", "0,100,0,100", "75,75,78,100", "100,100,0,100",
                                   "0,0,100,50"}));
  for (const formats::MeshRecord& m : records.meshes) {
    // Compared for equality, so a mesh with any further flag fails as well.
    EXPECT_EQ(m.flags, formats::MESH_NORMALS) << "normals from the surfaces";
    EXPECT_TRUE(m.IndicesInRange());
  }
  EXPECT_TRUE(fs::is_regular_file(model / "folders.txt"));
  EXPECT_TRUE(fs::is_regular_file(model / "documents" / "documents.xml"));
}

TEST_F(Import, TheBuiltSceneStandsAsTheFileWithZUpTurnedToYUp) {
  const fs::path model = dir.Path() / "machine";
  const ToolRun run = Tool({"import", Fixture().string(), "--out", model.string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  platform::Log::SetStderr(false);
  ASSERT_TRUE(formats::QVLT_bin::LoadGZ(model / "data" / "000.gz"));
  platform::Scene scene;
  // The scene has to be set before the buffer is built into it. It is a local object, so the
  // pointer is taken back at the end of the test, before the scene is destroyed.
  formats::QVLT_bin::SetScene(&scene);
  // The identity rotation (w = 1), so the turn from Z up to Y up seen below comes from the
  // imported file alone.
  formats::QVLT_bin::BufferToScene(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  platform::Log::SetStderr(true);
  // File x 0..300, y 0..60, z 0..55 becomes x 0..300, y (up) 0..55, z 0..60.
  const platform::Bounds all = formats::QVLT_bin::RootNode()->WorldRendererBounds();
  // Compares each coordinate by itself and allows 0.05 mm, as the angles and floats in between
  // don't keep exact values.
  const auto near = [](glm::vec3 a, glm::vec3 b) {
    return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(0.05f)));
  };
  EXPECT_TRUE(near(all.min, glm::vec3(0, 0, 0)))
      << all.min.x << " " << all.min.y << " " << all.min.z;
  EXPECT_TRUE(near(all.max, glm::vec3(300, 55, 60)))
      << all.max.x << " " << all.max.y << " " << all.max.z;
  // Bolt 2 of bracket B (element 8), drawn through a reference: x 276..284, y 10..40.
  const platform::Bounds bolt = scene.Find("000008")->WorldRendererBounds();
  // Bracket B stands at x 200 and the bolt at x 80 in it, so its axis is at 280, and the radius of
  // 4 gives 276..284. The height 10..40 is the file's z, from the top of the plate upwards. The
  // file's y of 30 becomes the depth, 26..34.
  EXPECT_TRUE(near(bolt.min, glm::vec3(276, 10, 26)))
      << bolt.min.x << " " << bolt.min.y << " " << bolt.min.z;
  EXPECT_TRUE(near(bolt.max, glm::vec3(284, 40, 34)))
      << bolt.max.x << " " << bolt.max.y << " " << bolt.max.z;
  formats::QVLT_bin::SetScene(nullptr);
}

TEST_F(Import, SplitAssembliesWritesSubModelsForTheNavigation) {
  const fs::path model = dir.Path() / "machine";
  const ToolRun run = Tool({"import", Fixture().string(), "--out", model.string(),
                            "--split-assemblies", "--name", "Test machine", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the two brackets become sub-models: the machine is the top model itself, and the cover is
  // a part.
  EXPECT_EQ(Summary(run.out, "sub-models"), 2);
  std::ifstream folders(model / "folders.txt");
  std::stringstream text;
  text << folders.rdbuf();
  // The folders carry the element numbers of the brackets, 1 and 5, and the top model comes first
  // as "/".
  EXPECT_EQ(text.str(), "/\n/000001/\n/000005/\n");

  pugi::xml_document top;
  ASSERT_TRUE(top.load_file((model / "data" / "info.xml").c_str()));
  std::vector<std::pair<std::string, std::string>> entries;
  for (pugi::xml_node f : top.document_element().children("FoldersAndNames")) {
    entries.emplace_back(f.attribute("Folder").value(), f.attribute("DisplayName").value());
  }
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"/", "Test machine"}, {"/000001", "Bracket A"}, {"/000005", "Bracket B"}}));
  // Splitting adds sub-models but takes nothing out of the top model.
  EXPECT_EQ(Occurrences(model / "data" / "info.xml").size(), 9u);
  for (const char* sub : {"000001", "000005"}) {
    const std::vector<Occurrence> parts = Occurrences(model / "data" / sub / "info.xml");
    // The bracket itself is the sub-model's root and not counted, which leaves the plate and two
    // bolts.
    ASSERT_EQ(parts.size(), 3u) << sub;
    EXPECT_EQ(parts[0].displayName, "Base plate");
    const Records records = ReadModel(model / "data" / sub / "000.gz");
    EXPECT_EQ(records.meshes.size(), 3u) << sub;  // plate in two colours, one bolt
    // The second bolt refers to the first. Each sub-model file stores its own shapes, so bracket
    // B's plate is stored again here, although it is a reference in the top model.
    EXPECT_EQ(records.references.size(), 1u) << sub;
  }
}

TEST_F(Import, IgesKeepsTheTreeAndTheColours) {
  const fs::path model = dir.Path() / "machine";
  const ToolRun run =
      Tool({"import", Fixture(true).string(), "--out", model.string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Records records = ReadModel(model / "data" / "000.gz");
  // Looser than the STEP test: at least three meshes and the red of the plate are asked for, not
  // an exact split into meshes and references.
  EXPECT_GE(records.meshes.size(), 3u);
  const std::set<std::string> colours = ColourKeys(records);
  EXPECT_TRUE(colours.count("100,0,0,100")) << "the plate's red";
}

// Counts of the third-party STEP file, taken from its text: every
// NEXT_ASSEMBLY_USAGE_OCCURRENCE is one occurrence.
TEST(ImportThirdParty, AStepAssemblyHasOneElementPerOccurrence) {
  const fs::path file = DATA / "SOD_323.stp";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::string line;
  int occurrences = 0;
  while (std::getline(in, line)) {
    // Adds one per line that holds the entity name, which counts right as long as a line holds no
    // more than one.
    occurrences += line.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE") != std::string::npos ? 1 : 0;
  }
  // Guards the comparison below: with a count near zero it would say little about the import.
  ASSERT_GT(occurrences, 50);
  testing::TempDir dir;
  const fs::path model = dir.Path() / "sod";
  const ToolRun run = Tool({"import", file.string(), "--out", model.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Occurrences(model / "data" / "info.xml").size(), static_cast<size_t>(occurrences));
  EXPECT_TRUE(ReadModel(model / "data" / "000.gz").complete);
  // This run asks for a preview, which may or may not come about on the machine at hand. The test
  // accepts both, but the summary must say what the folder really holds.
  EXPECT_EQ(run.out.find("preview: yes") != std::string::npos,
            fs::is_regular_file(model / "preview.png"));
}

TEST(ImportThirdParty, AnIgesPartImports) {
  testing::TempDir dir;
  const ToolRun run = Tool({"import", (DATA / "RLF_12545.igs").string(), "--out",
                            (dir.Path() / "rlf").string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Also fails when the summary has no such entry, as Summary then gives -1.
  EXPECT_GT(Summary(run.out, "triangles drawn"), 100);
}

// The glTF file's own JSON says what the model must hold: one element per node that has a
// mesh at or below it, named as the node or else as its mesh (nameless groups are numbered
// assemblies), the materials' base colours, one stored shape per mesh used.
TEST(ImportThirdParty, AGlbModelKeepsItsNodesNamesColoursAndSharedMeshes) {
  const fs::path file =
      ASSIMP_MODELS / "glTF2" / "2CylinderEngine-glTF-Binary" / "2CylinderEngine.glb";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file << " (Debian package assimp-testmodels)";
  // A GLB file starts with three 32-bit numbers (magic, version, length), followed by the length
  // and type of the first chunk. That chunk is the JSON, so header[3] is the size of the text that
  // follows.
  std::uint32_t header[5];
  in.read(reinterpret_cast<char*>(header), sizeof header);
  std::string jsonText(header[3], '\0');
  in.read(jsonText.data(), static_cast<std::streamsize>(jsonText.size()));
  const nlohmann::json gltf = nlohmann::json::parse(jsonText);
  const auto& nodes = gltf["nodes"];
  std::vector<int> withGeometry(nodes.size(), -1);
  // Looks through the node and everything below it with a stack of its own and stops at the first
  // mesh.
  const auto hasGeometry = [&](int root) {
    std::vector<int> stack{root};
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      if (nodes[n].contains("mesh")) {
        return true;
      }
      for (int c : nodes[n].value("children", std::vector<int>{})) {
        stack.push_back(c);
      }
    }
    return false;
  };
  std::multiset<std::string> names;
  std::set<int> meshes;
  // Walks the first scene from its root nodes. The order differs from the importer's, which
  // doesn't matter because names are compared as a multiset.
  std::vector<int> stack = gltf["scenes"][0]["nodes"].get<std::vector<int>>();
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    // Leaves the whole subtree out: without a mesh at or below this node, none of its children can
    // have one.
    if (!hasGeometry(n)) {
      continue;
    }
    std::string name = nodes[n].value("name", "");
    if (name.empty()) {
      // Only the word "Assembly" is noted for a nameless group; the number the importer adds is
      // cut off further down.
      name = nodes[n].contains("mesh")
                 ? gltf["meshes"][nodes[n]["mesh"].get<int>()].value("name", "")
                 : "Assembly";
    }
    names.insert(name);
    if (nodes[n].contains("mesh")) {
      // A set, so a mesh used by several nodes counts once, as its shape should be stored once.
      meshes.insert(nodes[n]["mesh"].get<int>());
    }
    for (int c : nodes[n].value("children", std::vector<int>{})) {
      stack.push_back(c);
    }
  }
  testing::TempDir dir;
  const fs::path model = dir.Path() / "engine";
  const ToolRun run = Tool({"import", file.string(), "--out", model.string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Occurrence> elements = Occurrences(model / "data" / "info.xml");
  std::multiset<std::string> imported;
  for (const Occurrence& e : elements) {
    // "Assembly 3" is reduced to "Assembly" to match the name noted above. The data type is asked
    // too, so a part that is really called "Assembly 3" keeps its name.
    const bool numbered = e.displayName.starts_with("Assembly ") && e.dataType == "Assembly";
    imported.insert(numbered ? "Assembly" : e.displayName);
  }
  // Equal multisets mean that each name appears as often as in the file, so a lost or doubled node
  // shows even when others share its name.
  EXPECT_EQ(imported, names);
  EXPECT_EQ(Summary(run.out, "shapes stored"), static_cast<long>(meshes.size()));
  EXPECT_GT(Summary(run.out, "references"), 0);

  std::set<std::string> materialColours;
  for (const auto& material : gltf["materials"]) {
    const auto c =
        material["pbrMetallicRoughness"].value("baseColorFactor", std::vector<float>{1, 1, 1, 1});
    const glm::ivec4 key = glm::ivec4(glm::round(glm::vec4(c[0], c[1], c[2], c[3]) * 100.0f));
    materialColours.insert(std::to_string(key.r) + "," + std::to_string(key.g) + "," +
                           std::to_string(key.b) + "," + std::to_string(key.a));
  }
  const std::set<std::string> written = ColourKeys(ReadModel(model / "data" / "000.gz"));
  // Checked in one direction only: a material that no drawn mesh uses may be absent from the
  // model.
  for (const std::string& colour : written) {
    EXPECT_TRUE(materialColours.count(colour)) << colour << " is no material's base colour";
  }
  EXPECT_GT(written.size(), 1u);
}

TEST(ImportThirdParty, AnObjModelHasOneElementPerGroupWithItsMaterialColour) {
  const fs::path file = ASSIMP_MODELS / "OBJ" / "spider.obj";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file << " (Debian package assimp-testmodels)";
  std::multiset<std::string> groups;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("g ")) {
      // Cuts off "g " and any blanks or carriage return at the end. In "g leg" plus a carriage
      // return, the last kept character has index 4, so the length is 4 - 1 = 3 and "leg" remains.
      groups.insert(line.substr(2, line.find_last_not_of("\r ") - 1));
    }
  }
  testing::TempDir dir;
  const fs::path model = dir.Path() / "spider";
  const ToolRun run =
      Tool({"import", file.string(), "--out", model.string(), "--unit", "cm", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::multiset<std::string> imported;
  for (const Occurrence& e : Occurrences(model / "data" / "info.xml")) {
    imported.insert(e.displayName);
  }
  // As multisets, since neither the order nor the uniqueness of the group names matters here.
  EXPECT_EQ(imported, groups);
  // HLeibTex's Kd 0.690196 0.639216 0.615686.
  EXPECT_TRUE(ColourKeys(ReadModel(model / "data" / "000.gz")).count("69,64,62,100"));
}

// The other mesh formats, each with its own way of naming parts.
TEST(ImportThirdParty, FbxStlPlyAnd3mfFilesImportWithTheirNames) {
  // The first name is written as UTF-8 bytes. Its final "1" stands in a literal of its own because
  // a hex escape takes in all hex digits that follow, so "\xB1" and "1" joined would be read as a
  // single, too large value.
  const struct {
    const char* file;
    size_t elements;
    const char* name;
  } CASES[] = {
      {"FBX/cubes_with_names.fbx", 4,
       "\xD0\x9A\xD1\x83\xD0\xB1"
       "1"},                                                   // "Куб1"
      {"FBX/cubes_with_mirroring_and_pivot.fbx", 4, "Cube1"},  // pivots are no parts
      {"STL/Spider_binary.stl", 1, "Spider_binary"},           // one nameless mesh
      {"PLY/cube.ply", 1, "cube"},
      {"3MF/box.3mf", 1, "Object_1"},
  };
  for (const auto& c : CASES) {
    // A new folder for each case, so no import meets the output of the one before.
    testing::TempDir dir;
    const fs::path model = dir.Path() / "model";
    const ToolRun run = Tool(
        {"import", (ASSIMP_MODELS / c.file).string(), "--out", model.string(), "--no-preview"});
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    const std::vector<Occurrence> elements = Occurrences(model / "data" / "info.xml");
    EXPECT_EQ(elements.size(), c.elements) << c.file;
    // One element of that name is enough; the other names in the file are not checked.
    EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [&](const Occurrence& e) {
      return e.displayName == c.name;
    })) << c.file;
    EXPECT_GT(Summary(run.out, "triangles stored"), 0) << c.file;
  }
}

// A binary STL of a flat grid of n x n quads, every triangle with its own three corners.
void WriteGridStl(const fs::path& file, int n) {
  // A binary STL is an 80-byte header, a 32-bit triangle count and 50 bytes for each triangle:
  // twelve floats (normal and three corners) and a two-byte attribute field. For n = 360 the count
  // is 259,200. The numbers are written in the machine's byte order, while the format wants
  // little-endian.
  std::ofstream out(file, std::ios::binary);
  const std::string header(80, ' ');
  out.write(header.data(), 80);
  const std::uint32_t count = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n) * 2;
  out.write(reinterpret_cast<const char*>(&count), 4);
  const auto triangle = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // The first three values are the normal, straight up in z for the flat grid.
    const float values[12] = {0, 0, 1, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    out.write(reinterpret_cast<const char*>(values), sizeof values);
    out.write("\0\0", 2);
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
      // The two triangles share the quad's diagonal and both run counter-clockwise seen from
      // above, in keeping with the stored normal.
      triangle({fx, fy, 0}, {fx + 1, fy, 0}, {fx, fy + 1, 0});
      triangle({fx + 1, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0});
    }
  }
}

// 360 x 360 quads: 130,321 distinct corners, more than 16-bit indices reach, and a model
// buffer of several compressed members.
TEST_F(Import, ALargeMeshIsWeldedAndCutIntoPiecesOfShortIndices) {
  const fs::path stl = dir.Path() / "grid.stl";
  WriteGridStl(stl, 360);
  const fs::path model = dir.Path() / "grid";
  const ToolRun run = Tool({"import", stl.string(), "--out", model.string(), "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Records records = ReadModel(model / "data" / "000.gz");
  ASSERT_TRUE(records.complete);
  // One piece holds at most 65,535 vertices, so 130,321 corners need at least two.
  ASSERT_GE(records.meshes.size(), 2u);
  std::int64_t triangles = 0, vertices = 0;
  for (const formats::MeshRecord& m : records.meshes) {
    EXPECT_LE(m.vertexCount, 65535);
    EXPECT_TRUE(m.IndicesInRange());
    triangles += m.triangleCount;
    vertices += m.vertexCount;
  }
  // No triangle may be lost or doubled at a cut, so this is exact, while the vertex count below
  // has some room.
  EXPECT_EQ(triangles, 360 * 360 * 2);
  // Welded: the pieces share only the corners along their cuts.
  EXPECT_LT(vertices, 361 * 361 * 11 / 10);
}

// A damaged file ends with a message and status 1, and leaves neither the model folder nor
// its temporary folder behind.
TEST_F(Import, DamagedFilesAreRefusedWithoutLeavingAFolder) {
  const fs::path step = Fixture();
  std::ifstream stepIn(step, std::ios::binary);
  const std::string stepText((std::istreambuf_iterator<char>(stepIn)), {});
  const fs::path glbFile = ASSIMP_MODELS / "glTF2" / "BoxTextured-glTF-Binary" / "BoxTextured.glb";
  std::ifstream glbIn(glbFile, std::ios::binary);
  const std::string glbText((std::istreambuf_iterator<char>(glbIn)), {});
  // Without the sample file the shortened cases would be empty and would test something else.
  ASSERT_FALSE(glbText.empty()) << glbFile;
  // Each case breaks at another stage. The cut STEP files lack their end marker, while
  // garbage.step has both markers and fails only on what lies between them. header.glb keeps just
  // the 12-byte file header, points.obj has no face, bad-index.obj uses vertices it doesn't
  // define, and the .dwg is refused for its kind.
  const struct {
    const char* file;
    std::string bytes;
    const char* message;
  } CASES[] = {
      {"half.step", stepText.substr(0, stepText.size() / 2), "truncated"},
      {"end-cut.step", stepText.substr(0, stepText.size() - 30), "truncated"},
      {"garbage.step", "ISO-10303-21;\nthis is no step file\nEND-ISO-10303-21;\n",
       "not a readable STEP"},
      {"empty.stp", "", "truncated"},
      {"garbage.igs", std::string(400, 'x'), "IGES"},
      {"half.glb", glbText.substr(0, glbText.size() / 2), "not a readable mesh file"},
      {"header.glb", glbText.substr(0, 12), "not a readable mesh file"},
      {"empty.obj", "", "not a readable mesh file"},
      {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\n", "not a readable mesh file"},
      {"bad-index.obj", "v 0 0 0\nf 1 2 3\n", "not a readable mesh file"},
      {"model.dwg", "AC1032", "of a kind not imported"},
  };
  for (const auto& c : CASES) {
    const fs::path file = dir.Path() / c.file;
    std::ofstream(file, std::ios::binary) << c.bytes;
    // Each case uses the same target, which must still be absent when the next one starts.
    const fs::path out = dir.Path() / "out";
    const ToolRun run = Tool({"import", file.string(), "--out", out.string(), "--no-preview"});
    EXPECT_EQ(run.status, 1) << c.file << ": " << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.file;
    // The temporary folder lies beside the target and is named after it: "out" gives
    // ".out.partial".
    EXPECT_FALSE(fs::exists(dir.Path() / ".out.partial")) << c.file;
  }
}

TEST_F(Import, AnExistingFolderIsReplacedOnlyWhenItHoldsAModel) {
  const fs::path file = Fixture();
  const fs::path other = dir.Path() / "notes";
  fs::create_directories(other);
  std::ofstream(other / "keep.txt") << "mine";
  const ToolRun refused = Tool({"import", file.string(), "--out", other.string(), "--no-preview"});
  // Status 1, not 2: the command line is well formed, but the target is refused. The file already
  // in the folder has to survive.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not a model folder"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_regular_file(other / "keep.txt"));

  const fs::path model = dir.Path() / "machine";
  ASSERT_EQ(Tool({"import", file.string(), "--out", model.string(), "--no-preview"}).status, 0);
  // Marks the first import's folder, so that replacing it as a whole can be told from writing new
  // files over the old ones.
  std::ofstream(model / "stale.txt") << "from before";
  ASSERT_EQ(
      Tool({"import", file.string(), "--out", model.string(), "--no-preview", "--split-assemblies"})
          .status,
      0);
  EXPECT_FALSE(fs::exists(model / "stale.txt"));
  // The first import ran without splitting, so this folder can only come from the second.
  EXPECT_TRUE(fs::is_directory(model / "data" / "000001"));
}

TEST(ImportUsage, BadOptionsAreUsageErrors) {
  // The cases cover a missing target, a missing input, an unknown unit, a zero and a non-numeric
  // deflection, an angle that is not accepted and a bad last option. No a.step is created, so
  // status 2 and not 1 also shows that the options are checked before the file is opened.
  const std::vector<std::vector<std::string>> CASES = {
      {"import", "a.step"},
      {"import", "--out", "x"},
      {"import", "a.step", "--out", "x", "--unit", "ft"},
      {"import", "a.step", "--out", "x", "--deflection", "0"},
      {"import", "a.step", "--out", "x", "--deflection", "fine"},
      {"import", "a.step", "--out", "x", "--angle", "90"},
      {"import", "a.step", "--out", "x", "--colour"},
  };
  for (const auto& args : CASES) {
    EXPECT_EQ(Tool(args).status, 2) << args.back();
  }
}

// The angles a transform record stores turn back into the rotation they came from, also at
// the poles of the angle decomposition.
TEST(ImportPlacement, RecordAnglesGiveTheRotationBack) {
  // The last three cases put z at or next to 90 and -90 degrees. There, different angles can
  // describe the same rotation, so a decomposition has to pick one of them.
  const glm::vec3 CASES[] = {{0, 0, 0},     {30, 0, 0},   {0, 45, 0},
                             {0, 0, 60},    {10, 20, 30}, {-170, 80, 5},
                             {25, -40, 90}, {0, 0, -90},  {120, 200, -89.9f}};
  for (const glm::vec3& angles : CASES) {
    const glm::quat q = formats::QVLT_bin::ConvertRotation(angles.x, angles.y, angles.z);
    // The angles are not compared with the originals: 200 degrees may well come back as another
    // value with the same effect. Only the rotation made from them counts.
    const glm::vec3 back = RecordAngles(glm::dmat3(glm::mat3_cast(q)));
    const glm::quat again = formats::QVLT_bin::ConvertRotation(back.x, back.y, back.z);
    // q and -q are the same rotation, hence the absolute value. For unit quaternions the dot
    // product is the cosine of half the angle between them, so 0.99999 allows about half a degree.
    EXPECT_GT(std::abs(glm::dot(q, again)), 0.99999f)
        << angles.x << " " << angles.y << " " << angles.z << " -> " << back.x << " " << back.y
        << " " << back.z;
  }
}

}  // namespace
}  // namespace sparescope::tools
