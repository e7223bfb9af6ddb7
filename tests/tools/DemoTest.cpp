/*
 * Checks the demo content from the single mesh up to the finished server folder. The primitive
 * meshes are tested for themselves; the model folders are written once for a whole suite and then
 * compared, read back, opened as drawings and looked at as pictures by separate tests. CheckModel
 * does the reading back, holding the records of a model file against the info.xml beside it, and
 * serves top models and sub-models alike. The server tests write their own data folders, as they
 * need empty ones, and go through both the library call and the command line.
 */
#include "demo/DemoCatalogue.h"
#include "demo/DemoDrawing.h"
#include "demo/DemoMachines.h"
#include "demo/DemoServerData.h"
#include "demo/MeshPrimitives.h"
#include "demo/PreviewRenderer.h"
#include "formats/ModelReader.h"
#include "formats/QVLT_bin.h"
#include "model/ModelTool.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "server/PasswordHash.h"
#include "server/Storage.h"

#include "PdfReader.h"
#include "support/TempHome.h"

#include "BuildConfig.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

namespace sparescope::tools {
namespace {

namespace fs = std::filesystem;
using formats::MeshRecord;
using formats::ModelReader;
using formats::ReferenceRecord;
using formats::TransformRecord;

// A file that can't be read fails the test without ending it; the caller goes on with an empty
// buffer.
std::vector<std::uint8_t> Read(const fs::path& file) {
  auto bytes = platform::Fs::ReadFile(file);
  EXPECT_TRUE(bytes) << file;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::string ReadText(const fs::path& file) {
  auto bytes = Read(file);
  return std::string(bytes.begin(), bytes.end());
}

// Maps each regular file's path, relative to root and with forward slashes, to its bytes, so that
// two trees under different roots can be compared directly.
std::map<std::string, std::vector<std::uint8_t>> AllFiles(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).generic_string()] = Read(entry.path());
    }
  }
  return files;
}

TEST(MeshPrimitives, ClosedOutwardMeshesWithTheirVolume) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    MeshData mesh;
    double volume;
  } cases[] = {
      {"box", Box(glm::vec3(2.0f, 3.0f, 4.0f)), 24.0},
      {"cylinder", Cylinder(1.0f, 2.0f, 256), pi * 2.0},
      {"tube", Tube(2.0f, 1.0f, 1.0f, 256), pi * 3.0},
      {"cone", Cone(1.0f, 0.0f, 3.0f, 256), pi},
      {"frustum", Cone(2.0f, 1.0f, 3.0f, 256), pi * (4.0 + 2.0 + 1.0)},
      {"torus", Torus(3.0f, 1.0f, 256, 128), 2.0 * pi * pi * 3.0},
      {"placed box", Box(glm::vec3(1.0f)).Transformed(Place({5, 6, 7}, {30, 40, 50})), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshData& m = c.mesh;
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // The round shapes are polygons, so they miss the exact volume a little: a 256-sided polygon
    // inscribed in a circle has about 0.01% less area. The 0.2% allowed covers that, yet a missing
    // cap or a part of the surface turned inwards would show.
    EXPECT_NEAR(m.Volume(), c.volume, c.volume * 0.002);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const std::uint32_t i[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
      // Has to stop the test here, since the indices are used to reach into positions and normals
      // just below.
      ASSERT_LT(std::max({i[0], i[1], i[2]}), m.positions.size());
      // The winding agrees with the stored normals: the faces point outwards.
      const glm::vec3 face =
          glm::cross(m.positions[i[1]] - m.positions[i[0]], m.positions[i[2]] - m.positions[i[0]]);
      for (std::uint32_t k : i) {
        // The cross product is zero for a triangle without area, so degenerate triangles fail here
        // as well as reversed ones.
        ASSERT_GT(glm::dot(face, m.normals[k]), 0.0f) << "triangle " << t / 3;
        ASSERT_NEAR(glm::length(m.normals[k]), 1.0f, 1e-4f);
      }
    }
  }
}

// Checks one model file against its structure description and returns its element count.
size_t CheckModel(const fs::path& data, std::int32_t expectedVersion,
                  std::set<std::string>& colours) {
  SCOPED_TRACE(data.string());
  const auto buffer = formats::QVLT_bin::Decompress(Read(data / "000.gz"));
  ModelReader reader(buffer, formats::IndexCheck::Reject);
  EXPECT_EQ(reader.Version(), expectedVersion);
  std::string root;
  std::string structure;
  std::set<std::string> elementsWithMeshes;
  std::vector<std::string> elements;
  std::string current;
  // The records are read as a stream in which position matters: the first transform is the root, a
  // transform below the root starts a new element, and a deeper one must hang below the element
  // started last. current is the latest node of either kind, so meshes and references can be
  // matched to the transform before them.
  while (auto record = reader.Next()) {
    if (const auto* t = std::get_if<TransformRecord>(&*record)) {
      if (root.empty()) {
        EXPECT_TRUE(t->parentName.empty());
        root = t->name;
      } else if (t->parentName == root) {
        elements.push_back(t->name);
      } else {
        EXPECT_EQ(t->parentName, elements.back()) << "mesh nodes lie below their element";
      }
      current = t->name;
    } else if (const auto* m = std::get_if<MeshRecord>(&*record)) {
      EXPECT_TRUE(m->IndicesInRange());
      EXPECT_NE(current, elements.back()) << "each mesh has its own node";
      elementsWithMeshes.insert(elements.back());
      char key[32];
      // Despite its name, colours collects only the alpha values, as text with two decimals, so
      // 0.5 is kept as "0.50" and nearly equal values fall together.
      std::snprintf(key, sizeof key, "%.2f", static_cast<double>(m->colour.a));
      colours.insert(key);
    } else if (const auto* r = std::get_if<ReferenceRecord>(&*record)) {
      EXPECT_EQ(r->rootName, root);
      EXPECT_EQ(current, elements.back()) << "a reference follows its element's transform";
      // Only elements whose meshes came earlier in the stream are in the set, so a reference to a
      // later element, or to one that is a reference itself, fails.
      EXPECT_TRUE(elementsWithMeshes.count(r->elementName)) << r->elementName;
    } else if (const auto* x = std::get_if<formats::StructureRecord>(&*record)) {
      structure = x->text.value_or("");
    }
  }
  // Next() also ends the loop when the reader gives up, so the reason has to be checked to know
  // that the whole file was read.
  EXPECT_EQ(reader.Stop().reason, formats::ReadStopReason::EndOfData) << reader.Stop().Describe();
  for (size_t i = 0; i < elements.size(); ++i) {
    char name[24];
    // Elements are numbered from 1 in stream order with six digits, so elements[0] has to be
    // "000001". The sub-model folders rely on these numbers.
    std::snprintf(name, sizeof name, "%06zu", i + 1);
    EXPECT_EQ(elements[i], name);
  }

  const std::string info = ReadText(data / "info.xml");
  if (expectedVersion == 3) {
    EXPECT_EQ(structure, info) << "the file carries the structure description";
  } else {
    EXPECT_TRUE(structure.empty());
  }
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(info.c_str()));
  const pugi::xml_node model = doc.document_element();
  EXPECT_FALSE(std::string(model.attribute("DisplayName").value()).empty());
  size_t occurrences = 0;
  std::set<std::string> buyFlags;
  for (pugi::xml_node occurrence : model.children("Occurrence")) {
    ++occurrences;
    buyFlags.insert(occurrence.attribute("IsBuyPart").value());
    std::set<std::string> properties;
    for (pugi::xml_node p : occurrence.children("Property")) {
      EXPECT_FALSE(std::string(p.attribute("Value").value()).empty());
      properties.insert(p.attribute("DisplayName").value());
    }
    // Comparing whole sets catches a missing property as well as an additional one.
    EXPECT_EQ(properties,
              (std::set<std::string>{"Description", "Order Number", "Dimension", "Weight"}));
    EXPECT_TRUE(occurrence.child("UDPs").child("UDP"))
        << occurrence.attribute("DisplayName").value();
    const std::string type = occurrence.attribute("DataType").value();
    EXPECT_TRUE(type == "Assembly" || type == "Part") << type;
  }
  // The set holds both values only if the model has at least one bought part and one that is not,
  // and no occurrence lacks the flag.
  EXPECT_EQ(buyFlags, (std::set<std::string>{"Yes", "No"}));
  EXPECT_EQ(occurrences, elements.size()) << "one element node per occurrence";
  return occurrences;
}

// Writes the demo models once and lets the tests of the suite share them, as writing and rendering
// them is repeated work. The tests must only read below dir: a changed file would reach whichever
// test runs next.
class DemoFolders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new sparescope::testing::TempDir();
    result = new WriteResult(WriteDemoModels(dir->Path(), Renderer()));
  }
  static PreviewRenderer Renderer() {
    // Previews are 128 pixels square, the size PreviewsShowTheModel expects. SameBytesEveryRun
    // uses this renderer for its second run too, so the pictures are part of the comparison.
    return [](const std::vector<std::uint8_t>& buffer) { return RenderPreview(buffer, 128); };
  }
  static void TearDownTestSuite() {
    delete result;
    delete dir;
  }
  static inline sparescope::testing::TempDir* dir = nullptr;
  static inline WriteResult* result = nullptr;
};

TEST_F(DemoFolders, SameBytesEveryRun) {
  ASSERT_TRUE(result->ok) << result->message;
  sparescope::testing::TempDir again;
  ASSERT_TRUE(WriteDemoModels(again.Path(), Renderer()).ok);
  const auto first = AllFiles(dir->Path());
  const auto second = AllFiles(again.Path());
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    // With equal counts, finding every name of the first run in the second means that both hold
    // the same names.
    ASSERT_TRUE(second.count(name)) << name;
    EXPECT_TRUE(bytes == second.at(name)) << name;
    if (name.ends_with(".gz")) {
      // The gzip header carries no modification time.
      ASSERT_GE(bytes.size(), 10u);
      // Bytes 4 to 7 of a gzip header hold the modification time; the OR is 0 only when all four
      // are. A time stored there would make runs differ that start in different seconds.
      EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0) << name;
    }
  }
}

TEST_F(DemoFolders, ModelsReadBackAndMatchTheirDescriptions) {
  ASSERT_TRUE(result->ok) << result->message;
  ASSERT_GE(result->models.size(), 3u);
  std::set<std::string> colours;
  int versionThree = 0;
  int subModels = 0;
  for (const WrittenModel& written : result->models) {
    SCOPED_TRACE(written.folder.string());
    const std::int32_t version = written.version == "3" ? 3 : 1;
    // A bool adds as 0 or 1, so this counts the version 3 models.
    versionThree += version == 3;
    const size_t elements = CheckModel(written.folder / "data", version, colours);
    EXPECT_GE(elements, 20u);
    EXPECT_LE(elements, 300u);

    // Every folder of folders.txt holds a model; the sub-model folders are offered in the
    // model tree and belong to assemblies.
    std::istringstream lines(ReadText(written.folder / "folders.txt"));
    std::vector<std::string> folders;
    for (std::string line; std::getline(lines, line);) {
      folders.push_back(line);
    }
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "/");
    pugi::xml_document doc;
    doc.load_string(ReadText(written.folder / "data" / "info.xml").c_str());
    std::vector<std::string> tree;
    for (pugi::xml_node f : doc.document_element().children("FoldersAndNames")) {
      // info.xml names a folder "/000001" where folders.txt has "/000001/", so a slash is added to
      // compare the two. The top entry "/" thereby becomes "//", which is why it is checked apart
      // from the others.
      tree.push_back(std::string(f.attribute("Folder").value()) + "/");
      EXPECT_FALSE(std::string(f.attribute("DisplayName").value()).empty());
    }
    if (folders.size() > 1) {
      EXPECT_EQ(tree.front(), "//");
      EXPECT_EQ(std::vector<std::string>(tree.begin() + 1, tree.end()),
                std::vector<std::string>(folders.begin() + 1, folders.end()));
    }
    for (size_t i = 1; i < folders.size(); ++i) {
      ++subModels;
      // The leading slash has to go: joined with an absolute path, std::filesystem would drop the
      // part on the left. "/000001/" becomes "000001/".
      const fs::path sub = written.folder / "data" / folders[i].substr(1);
      EXPECT_TRUE(fs::is_regular_file(sub / "info.xml")) << sub;
      CheckModel(sub, 1, colours);
      // A sub-model's folder is named after its element in the top model. "/000005/" gives 5, and
      // as elements count from 1 in the order of the occurrences, the fifth occurrence is four
      // steps from the first.
      const int element = std::stoi(folders[i].substr(1, 6));
      auto occurrence = doc.document_element().children("Occurrence").begin();
      std::advance(occurrence, element - 1);
      EXPECT_STREQ(occurrence->attribute("DataType").value(), "Assembly");
    }
  }
  EXPECT_EQ(versionThree, 1);
  EXPECT_GE(subModels, 1);
  EXPECT_TRUE(colours.count("1.00"));
  // As the set holds alpha values, three entries mean opaque and at least two different degrees of
  // transparency.
  EXPECT_GE(colours.size(), 3u) << "opaque and a few transparent colours";
}

TEST_F(DemoFolders, DrawingsOpenWithTheirSheetsAndOrderNumbers) {
  ASSERT_TRUE(result->ok) << result->message;
  const std::vector<DemoModel> machines = DemoMachines();
  // Machines and written models are paired by index from here on, so their counts have to agree
  // first.
  ASSERT_EQ(machines.size(), result->models.size());
  for (size_t m = 0; m < machines.size(); ++m) {
    const fs::path documents = result->models[m].folder / "documents";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ReadText(documents / "documents.xml").c_str()));
    std::vector<pugi::xml_node> listed;
    for (pugi::xml_node d : doc.document_element().children("Document")) {
      listed.push_back(d);
    }
    ASSERT_GE(listed.size(), 1u);
    ASSERT_LE(listed.size(), 3u);
    ASSERT_EQ(listed.size(), machines[m].drawings.size());
    for (size_t d = 0; d < listed.size(); ++d) {
      const std::string number = listed[d].attribute("OrderNumber").value();
      SCOPED_TRACE(number);
      const auto pdf =
          testing::ReadPdf(Read(documents / listed[d].attribute("DrawingFile").value()));
      ASSERT_TRUE(pdf.opened) << pdf.error;
      // The message after << is evaluated only on failure, so front() isn't called on an empty
      // list.
      EXPECT_TRUE(pdf.warnings.empty()) << pdf.warnings.front();
      EXPECT_GE(pdf.pages.size(), 2u);
      // DrawingSheets gives the expected number of pages for a drawing, so the written PDF and
      // that count must not drift apart.
      EXPECT_EQ(pdf.pages.size(), DrawingSheets(machines[m], machines[m].drawings[d]));
      for (size_t page = 0; page < pdf.pages.size(); ++page) {
        EXPECT_NE(pdf.pages[page].find(number), std::string::npos) << "page " << page + 1;
        EXPECT_NE(pdf.pages[page].find("Sheet"), std::string::npos);
      }
      EXPECT_NE(pdf.pages[0].find("Maße in mm"), std::string::npos) << pdf.pages[0];
    }
  }
}

TEST_F(DemoFolders, PreviewsShowTheModel) {
  ASSERT_TRUE(result->ok) << result->message;
  for (const WrittenModel& written : result->models) {
    SCOPED_TRACE(written.folder.string());
    ASSERT_TRUE(written.hasPreview);
    const auto image = platform::ReadImage(written.folder / "preview.png");
    ASSERT_TRUE(image);
    const int width = image->width, height = image->height;
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    // The corner shows the background; a good part of the image shows something else.
    const std::uint8_t* corner = image->pixels.data();
    int model = 0;
    for (int i = 0; i < width * height; ++i) {
      const std::uint8_t* p = corner + 4 * i;
      // A pixel counts as model when its red, green and blue differ from the corner's by more than
      // 30 in sum, which leaves slight shading of the background out. Alpha, the fourth byte, is
      // ignored.
      model +=
          std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 30;
    }
    // Of 16384 pixels, more than 1638 and fewer than 14745 must be model: an empty picture fails
    // the first bound, and a model that fills the frame fails the second.
    EXPECT_GT(model, width * height / 10);
    EXPECT_LT(model, width * height * 9 / 10);
  }
}

TEST_F(DemoFolders, RenderCommandDrawsAModelFile) {
  ASSERT_TRUE(result->ok) << result->message;
  sparescope::testing::TempDir out;
  const std::string model = (result->models[0].folder / "data" / "000.gz").string();
  const std::string png = (out.Path() / "p.png").string();
  const std::string flatPng = (out.Path() / "flat.png").string();
  const std::string notModel = (result->models[0].folder / "folders.txt").string();
  // Status 2 stands for a wrong command line, 1 for a file that can't be used and 0 for a picture
  // written. An empty err means that the text is not compared.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"render", model}, 2, ""},
      {{"render", model, png, "--size", "8"},
       2,
       "render: --size needs N or WxH, each a whole number from 16 to 4096\n"},
      {{"render", model, "--mode", "glossy", "--out", png},
       2,
       "render: --mode needs one of matcap, legacy, pbr, ds, flat\n"},
      {{"render", notModel, png}, 1, "render: " + notModel + " is not a model file (bad header)\n"},
      {{"render", model + ".missing", png}, 1, "render: cannot read " + model + ".missing\n"},
      {{"render", model, "--mode", "flat", "--size", "80x48", "--out", flatPng}, 0, ""},
      {{"render", model, png, "--size", "64"}, 0, ""},
  };
  // Log output to stderr is switched off for the whole process. The loop below uses only EXPECT
  // checks, which don't leave the function, so the line that switches it on again is reached after
  // a failed case too.
  platform::Log::SetStderr(false);
  for (const Case& c : cases) {
    std::ostringstream o, e;
    EXPECT_EQ(RunModelTool(c.args, o, e), c.status) << e.str();
    if (!c.err.empty()) {
      EXPECT_EQ(e.str(), c.err);
    }
  }
  platform::Log::SetStderr(true);
  // Several refused cases name the same png, but the 64 pixel case runs last, so its size is the
  // one to find here.
  const auto image = platform::ReadImage(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 64);
  const auto flat = platform::ReadImage(flatPng);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->width, 80);
  EXPECT_EQ(flat->height, 48);
}

TEST(DemoServerData, WritesAccountsAndPublishedModelsIntoAnEmptyFolderOnly) {
  sparescope::testing::TempDir dir;
  DemoServerOptions options;
  options.dataRoot = dir.Path() / "data";
  options.adminPassword = "admin secret";
  options.strength = server::PasswordStrength::Minimum();
  DemoServerResult result = WriteDemoServerData(options);
  ASSERT_TRUE(result.ok) << result.message;
  // The message is meant for printing, so it must not carry the password.
  EXPECT_EQ(result.message.find("admin secret"), std::string::npos);
  const fs::path company = options.dataRoot / "company" / config::DEMO_COMPANY;
  for (const char* file : {"gear-pump/data/000.gz", "gear-pump/folders.txt",
                           "belt-conveyor/documents/documents.xml", "robot-arm/data/000.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(company / file)) << file;
  }
  EXPECT_FALSE(fs::exists(options.dataRoot / "demo-models"));

  auto storage = server::Storage::Open(options.dataRoot / "catalogue.db");
  ASSERT_TRUE(storage);
  auto demo = storage->FindAccount(config::DEMO_COMPANY, config::DEMO_USER);
  auto admin = storage->FindAccount(config::DEMO_COMPANY, DEMO_ADMIN_USER);
  // Both accounts are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(demo && admin);
  EXPECT_TRUE(server::PasswordHash::Verify(demo->passwordHash, config::DEMO_PASSWORD));
  EXPECT_FALSE(demo->isAdmin);
  EXPECT_TRUE(server::PasswordHash::Verify(admin->passwordHash, "admin secret"));
  EXPECT_TRUE(admin->isAdmin);

  // A folder that is not empty is left alone.
  DemoServerResult again = WriteDemoServerData(options);
  EXPECT_FALSE(again.ok);
  // The options are the same as in the first run, whose files now fill the folder.
  EXPECT_EQ(again.message, "Not an empty folder: " + options.dataRoot.string());
}

TEST(DemoServerData, ModelFilesAreTheSameEveryRunAndTheAdminPasswordRandomWhenUnset) {
  sparescope::testing::TempDir dir;
  std::vector<std::string> hashes;
  std::map<std::string, std::vector<std::uint8_t>> files[2];
  for (int run = 0; run < 2; ++run) {
    DemoServerOptions options;
    options.dataRoot = dir.Path() / std::to_string(run);
    options.strength = server::PasswordStrength::Minimum();
    ASSERT_TRUE(WriteDemoServerData(options).ok);
    // Only the company folder is compared: catalogue.db lies outside it and holds the password
    // hashes, which are expected to differ between the runs.
    files[run] = AllFiles(options.dataRoot / "company");
    auto storage = server::Storage::Open(options.dataRoot / "catalogue.db");
    auto admin = storage->FindAccount(config::DEMO_COMPANY, DEMO_ADMIN_USER);
    ASSERT_TRUE(admin);
    EXPECT_FALSE(server::PasswordHash::Verify(admin->passwordHash, ""));
    hashes.push_back(admin->passwordHash);
  }
  EXPECT_FALSE(files[0].empty());
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_NE(hashes[0], hashes[1]);
}

TEST(DemoServerData, ToolCommand) {
  sparescope::testing::TempDir dir;
  std::ostringstream out, err;
  platform::Log::SetStderr(false);
  EXPECT_EQ(RunModelTool({"demo"}, out, err), 2);
  EXPECT_NE(err.str().find("demo OUTDIR [--admin-password P]"), std::string::npos) << err.str();
  // The commands share the streams, so err is emptied before each one whose whole text is
  // compared.
  err.str("");
  EXPECT_EQ(RunModelTool({"demo", (dir.Path() / "a").string(), "--admin-password"}, out, err), 2);
  EXPECT_EQ(err.str(), "demo: --admin-password needs a value\n");
  // The incomplete option is found before anything is created.
  EXPECT_FALSE(fs::exists(dir.Path() / "a"));
  err.str("");
  const std::string root = (dir.Path() / "data").string();
  EXPECT_EQ(RunModelTool({"demo", root, "--admin-password", "pw"}, out, err), 0) << err.str();
  // out was never emptied, so this exact comparison also shows that the two refused commands
  // printed nothing to it.
  EXPECT_EQ(out.str(), "Demo catalogue written to " + root + " (3 models; accounts " +
                           config::DEMO_USER + " and admin of " + config::DEMO_COMPANY + ")\n");
  EXPECT_EQ(out.str().find("pw"), std::string::npos);
  err.str("");
  // The same folder again, now filled: a refusal of the target is status 1, not the 2 of a wrong
  // command line.
  EXPECT_EQ(RunModelTool({"demo", root}, out, err), 1);
  EXPECT_EQ(err.str(), "demo: Not an empty folder: " + root + "\n");
  platform::Log::SetStderr(true);
}

}  // namespace
}  // namespace sparescope::tools
