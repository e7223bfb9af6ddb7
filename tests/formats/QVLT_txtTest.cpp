/*
 * Tests the converter that turns the line-based text form of a model into the binary form.
 * LoadText, or Load for a file, splits the text into QVLT_txt::lines and writes the records to
 * QVLT_txt::buffer; Decode then feeds that buffer to ModelReader, so the expectations describe
 * what a binary reader gets. Results live in static fields that the next successful load
 * overwrites, so a test copies what it compares later. A failed load returns false, logs the cause
 * and leaves the previous buffer as it was. The line parsers are also called directly, with their
 * log lines checked.
 */
#include "formats/QVLT_txt.h"

#include "formats/ModelReader.h"
#include "formats/QVLT_bin.h"
#include "platform/gzip/ModelLimit.h"
#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace sparescope::formats {
namespace {

using platform::LogCapture;

// The records of a converted buffer as the binary record reader delivers them. The whole
// buffer must read without a damaged record.
struct Decoded {
  std::int32_t version = -1;
  std::string order;  // the record tags in order
  std::vector<TransformRecord> transforms;
  std::vector<MeshRecord> meshes;
  std::vector<ReferenceRecord> references;
};

// Sorts the records by kind; kinds without a list of their own show up in order alone. The checks
// are EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one.
Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  ModelReader reader(bytes);
  Decoded d;
  EXPECT_EQ(std::string(reader.Magic().data(), 3), "QVL");
  d.version = reader.Version();
  while (auto record = reader.Next()) {
    d.order += TagOf(*record);
    if (auto* t = std::get_if<TransformRecord>(&*record)) {
      d.transforms.push_back(*t);
    } else if (auto* m = std::get_if<MeshRecord>(&*record)) {
      d.meshes.push_back(*m);
    } else if (auto* r = std::get_if<ReferenceRecord>(&*record)) {
      d.references.push_back(*r);
    }
  }
  EXPECT_EQ(reader.Stop().reason, ReadStopReason::EndOfData) << reader.Stop().Describe();
  EXPECT_EQ(reader.Offset(), bytes.size());
  return d;
}

// The end is put behind the last line too, so a test that wants an unfinished last line has to cut
// it off itself.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string s;
  for (const auto& l : lines) {
    s += l + end;
  }
  return s;
}

// One node with one triangle.
std::vector<std::string> SmallModel(int version) {
  // Other tests depend on these positions: index 11 holds the flags, and the "t" record ends with
  // the eighth line. The empty line after "t" is the parent name and cannot be left out.
  std::vector<std::string> l = {"QVL",        std::to_string(version),
                                "t",          "",
                                "Part",       "1 2 3",
                                "10 20 30 1", "1 1 1",
                                "m",          "3",
                                "1",          "0",
                                "0 0 0",      "1 0 0",
                                "0 1 0",      "0 1 2"};
  if (version == 2) {
    l.insert(l.end(), {"steel", "1 0 0 1", "0 1 0 1", "0.5"});
  } else {
    l.push_back("1 0 0 1");
  }
  return l;
}

// Both converters keep static state, and QVLT_bin is reset as well because ColourTrailerPerVersion
// fills its buffer. Turning stderr off keeps the expected error lines out of the test output,
// while LogCapture still sees them.
class QVLT_txtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVLT_txt::ResetForTests();
    platform::Log::SetStderr(false);
  }
  void TearDown() override {
    platform::Log::SetStderr(true);
    QVLT_txt::ResetForTests();
    QVLT_bin::ResetForTests();
  }
};

TEST_F(QVLT_txtTest, StartsWithoutAFile) {
  EXPECT_EQ(QVLT_txt::fileVersion, -1);
  EXPECT_TRUE(QVLT_txt::buffer.empty());
  EXPECT_TRUE(QVLT_txt::lines.empty());
}

TEST_F(QVLT_txtTest, EmptyModelIsTheSevenByteHeader) {
  for (int version = 0; version <= 3; ++version) {
    ASSERT_TRUE(QVLT_txt::LoadText("QVL\n" + std::to_string(version), 1)) << version;
    const std::vector<std::uint8_t> expected = {'Q', 'V', 'L', static_cast<std::uint8_t>(version),
                                                0,   0,   0};
    EXPECT_EQ(QVLT_txt::buffer, expected);
    EXPECT_EQ(QVLT_txt::fileVersion, version);
  }
}

TEST_F(QVLT_txtTest, Version1TurnsPositionsRotationsAndFaces) {
  // A comment line inside the "t" record and one before the header are skipped.
  const std::string text =
      "// made by hand\nQVL\n1\nt\nRoot\nPart\n1 2 3\n// between position and rotation\n"
      "10 20 30 1\n2 3 4\nm\n3\n1\n0\n1 2 3\n4 5 6\n7 8 9\n0 1 2\n0.5 0.25 1 0.75\n";
  ASSERT_TRUE(QVLT_txt::LoadText(text, 1));
  // The text has 19 lines, of which the two comment lines are dropped. The final line end does not
  // add an empty line.
  EXPECT_EQ(QVLT_txt::lines.size(), 17u);
  const Decoded d = Decode(QVLT_txt::buffer);
  // One "t" and one "m" in the text become three records, because the mesh gets a transform node
  // of its own in front of it.
  EXPECT_EQ(d.order, "ttm");
  ASSERT_EQ(d.transforms.size(), 2u);
  const TransformRecord& part = d.transforms[0];
  EXPECT_EQ(part.parentName, "Root");
  EXPECT_EQ(part.name, "Part");
  // Version 1 swaps the second and third components: position 1 2 3 becomes (1, 3, 2), and
  // rotation 10 20 30 1 becomes (10, 30, 20, 1). The scale stays as written.
  EXPECT_EQ(part.position, glm::vec3(1, 3, 2));
  EXPECT_EQ(part.rotation, glm::vec4(10, 30, 20, 1));
  EXPECT_EQ(part.scale, glm::vec3(2, 3, 4));
  // The mesh node sits at the node's position and scale, unrotated.
  const TransformRecord& mesh = d.transforms[1];
  EXPECT_EQ(mesh.parentName, "Part");
  EXPECT_EQ(mesh.name, "Mesh1");
  EXPECT_EQ(mesh.position, glm::vec3(1, 3, 2));
  EXPECT_EQ(mesh.rotation, glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(mesh.scale, glm::vec3(2, 3, 4));
  ASSERT_EQ(d.meshes.size(), 1u);
  EXPECT_EQ(d.meshes[0].vertexCount, 3);
  EXPECT_EQ(d.meshes[0].triangleCount, 1);
  EXPECT_EQ(d.meshes[0].flags, 0);
  EXPECT_EQ(d.meshes[0].positions, (std::vector<glm::vec3>{{1, 3, 2}, {4, 6, 5}, {7, 9, 8}}));
  // Swapping two axes mirrors the mesh, so the corner order is reversed as well, from 0 1 2 to 2 1
  // 0. Otherwise the faces would point the other way.
  EXPECT_EQ(d.meshes[0].indices, (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_EQ(d.meshes[0].colour, glm::vec4(0.5f, 0.25f, 1, 0.75f));
  EXPECT_EQ(QVLT_txt::subMeshCount, 1);
}

TEST_F(QVLT_txtTest, Version0KeepsEverythingAsWritten) {
  ASSERT_TRUE(QVLT_txt::LoadText(Join(SmallModel(0)), 1));
  const Decoded d = Decode(QVLT_txt::buffer);
  ASSERT_EQ(d.transforms.size(), 2u);
  EXPECT_EQ(d.transforms[0].position, glm::vec3(1, 2, 3));
  EXPECT_EQ(d.transforms[0].rotation, glm::vec4(10, 20, 30, 1));
  ASSERT_EQ(d.meshes.size(), 1u);
  // The reader turns version 0 positions: (x, y, z) as written reads as (-x, z, y).
  EXPECT_EQ(d.meshes[0].positions, (std::vector<glm::vec3>{{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}}));
  // Unlike in version 1, the corner order stays as written.
  EXPECT_EQ(d.meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(QVLT_txtTest, ColourTrailerPerVersion) {
  // Version 2 carries material, two colours and a number; 0, 1 and 3 one colour.
  for (int version = 0; version <= 3; ++version) {
    ASSERT_TRUE(QVLT_txt::LoadText(Join(SmallModel(version)), 1)) << version;
    QVLT_bin::SetBuffer(QVLT_txt::buffer);
    EXPECT_TRUE(QVLT_bin::ValidateBuffer()) << version;
    const Decoded d = Decode(QVLT_txt::buffer);
    EXPECT_EQ(d.version, version);
    ASSERT_EQ(d.meshes.size(), 1u) << version;
    EXPECT_EQ(d.meshes[0].colour, glm::vec4(1, 0, 0, 1)) << version;
    if (version == 2) {
      EXPECT_EQ(d.meshes[0].materialName, "steel");
      EXPECT_EQ(d.meshes[0].secondColour, glm::vec4(0, 1, 0, 1));
      EXPECT_EQ(d.meshes[0].extra, 0.5f);
    }
  }
}

TEST_F(QVLT_txtTest, FurtherMeshesShareTheParentOfTheFirst) {
  const std::string text =
      "QVL\n1\nt\n\nA\n0 0 0\n0 0 0 1\n1 1 1\n"
      "m\n1\n0\n0\n0 0 0\n1 1 1 1\n"
      "m\n1\n0\n0\n0 0 0\n1 1 1 1\n"
      "t\nA\nB\n0 0 0\n0 0 0 1\n1 1 1\n"
      "m\n1\n0\n0\n0 0 0\n1 1 1 1\n"
      "r\nroot\n000001\n";
  // With one vertex and no triangles a mesh has a single position line and no face lines, so the
  // colour follows directly.
  ASSERT_TRUE(QVLT_txt::LoadText(text, 1));
  const Decoded d = Decode(QVLT_txt::buffer);
  // The mesh number restarts at a new "t" record: A gets Mesh1 and Mesh2, and B starts again at
  // Mesh1. Mesh2 hangs under A, although Mesh1 is the transform written just before it.
  EXPECT_EQ(d.order, "ttmtmttmr");
  std::vector<std::pair<std::string, std::string>> nodes;
  for (const auto& t : d.transforms) {
    nodes.emplace_back(t.parentName, t.name);
  }
  EXPECT_EQ(nodes, (std::vector<std::pair<std::string, std::string>>{
                       {"", "A"}, {"A", "Mesh1"}, {"A", "Mesh2"}, {"A", "B"}, {"B", "Mesh1"}}));
  ASSERT_EQ(d.references.size(), 1u);
  EXPECT_EQ(d.references[0].rootName, "root");
  EXPECT_EQ(d.references[0].elementName, "000001");
}

TEST_F(QVLT_txtTest, FactorScalesVerticesNotTransforms) {
  const std::string text =
      "QVL\n1\nt\n\nA\n1000 0 0\n0 0 0 1\n1000 1 1\nm\n1\n0\n0\n1000 0 0\n1 1 1 1\n";
  // The factor turns the vertex 1000 0 0 into (1, 0, 0), while the position and scale of 1000 in
  // the "t" record stay.
  ASSERT_TRUE(QVLT_txt::LoadText(text, 0.001f));
  const Decoded d = Decode(QVLT_txt::buffer);
  ASSERT_EQ(d.transforms.size(), 2u);
  EXPECT_EQ(d.transforms[0].position, glm::vec3(1000, 0, 0));
  EXPECT_EQ(d.transforms[0].scale, glm::vec3(1000, 1, 1));
  EXPECT_EQ(d.transforms[1].position, glm::vec3(1000, 0, 0));
  ASSERT_EQ(d.meshes.size(), 1u);
  EXPECT_EQ(d.meshes[0].positions, std::vector<glm::vec3>{glm::vec3(1, 0, 0)});
}

TEST_F(QVLT_txtTest, UnsupportedFlagBitsAreClearedWithALogLine) {
  struct Case {
    const char* flags;
    std::int32_t written;
    const char* log;  // nullptr: no line
  } cases[] = {
      {"0", 0, nullptr},
      {"1", 1, nullptr},
      {"14", 0,
       "Flags 14 of Part->Mesh1 written as 0: the text holds no normals, tangents or texture "
       "coordinates"},
      {"35", 33,
       "Flags 35 of Part->Mesh1 written as 33: the text holds no normals, tangents or texture "
       "coordinates"},
  };
  for (const auto& c : cases) {
    auto l = SmallModel(1);
    // Index 11 is the flags line. The bits for normals, tangents and texture coordinates have to
    // go, since a reader would otherwise look for arrays the buffer lacks. Bits outside them are
    // kept: 35 loses 2 and becomes 33.
    l[11] = c.flags;
    LogCapture capture;
    ASSERT_TRUE(QVLT_txt::LoadText(Join(l), 1)) << c.flags;
    const Decoded d = Decode(QVLT_txt::buffer);
    ASSERT_EQ(d.meshes.size(), 1u);
    EXPECT_EQ(d.meshes[0].flags, c.written);
    EXPECT_EQ(capture.HasPrefix("Flags "), c.log != nullptr) << c.flags;
    if (c.log != nullptr) {
      EXPECT_TRUE(capture.Has(c.log)) << c.flags;
    }
  }
}

TEST_F(QVLT_txtTest, LineEndsLfCrAndCrLfGiveTheSameBuffer) {
  const auto l = SmallModel(1);
  ASSERT_TRUE(QVLT_txt::LoadText(Join(l, "\n"), 1));
  const auto expected = QVLT_txt::buffer;
  for (const char* end : {"\r", "\r\n"}) {
    QVLT_txt::buffer.clear();
    ASSERT_TRUE(QVLT_txt::LoadText(Join(l, end), 1));
    EXPECT_EQ(QVLT_txt::buffer, expected);
    EXPECT_EQ(QVLT_txt::lines, l);
  }
  // Without a final line end, and mixed.
  std::string mixed = Join(l, "\r\n");
  mixed.resize(mixed.size() - 2);
  // Index 3 is the CR after QVL. Removing the LF behind it leaves that line ended by a bare CR,
  // while the others keep CR LF.
  mixed[3] = '\r';
  mixed.erase(4, 1);
  ASSERT_TRUE(QVLT_txt::LoadText(mixed, 1));
  EXPECT_EQ(QVLT_txt::buffer, expected);
}

TEST_F(QVLT_txtTest, LoadReadsTheFileAndLogsTheTime) {
  testing::TempDir dir;
  const auto file = dir.Path() / "model.txt";
  {
    std::ofstream out(file, std::ios::binary);
    // The three bytes in front are a UTF-8 byte order mark, which Load has to drop, or the first
    // line would not equal QVL.
    out << "\xEF\xBB\xBF" << Join(SmallModel(3), "\r\n");
  }
  LogCapture capture;
  ASSERT_TRUE(QVLT_txt::Load(file, 1));
  EXPECT_TRUE(capture.HasPart(" ms to read file " + file.string()));
  ASSERT_TRUE(QVLT_txt::LoadText(Join(SmallModel(3)), 1));
  const auto fromText = QVLT_txt::buffer;
  ASSERT_TRUE(QVLT_txt::Load(file, 1));
  EXPECT_EQ(QVLT_txt::buffer, fromText);
}

TEST_F(QVLT_txtTest, EveryFailureLogsItsLineAndKeepsTheBuffer) {
  const std::string m = "QVL\n1\nt\n\nP\n0 0 0\n0 0 0 1\n1 1 1\nm\n";
  // A mesh needs one line per vertex, one per triangle and one for the colour. For 2147483647
  // vertices and 1 triangle that is 2147483649, more than a 32-bit int holds, so the sum has to be
  // wider. The shortage is reported at the line of the vertex count, not where the text runs out.
  struct Case {
    std::string text;
    std::string log;
  } cases[] = {
      {"", "Wrong header!"},
      {"QVL", "Wrong header!"},
      {"QVL \n1", "Wrong header!"},
      {"qvl\n1", "Wrong header!"},
      {"XYZ\nabc", "Wrong header!"},
      {"QVL\n-1", "Wrong header!"},
      {"QVL\n4", "Wrong header!"},
      {"QVL\none", "ERROR: line 2: version is not an integer: >one<"},
      {"QVL\n1 ", "ERROR: line 2: version is not an integer: >1 <"},
      {"QVL\n1\nx", "Unexpected tag: x"},
      {"QVL\n1\n\n", "Unexpected tag: "},
      {"QVL\n1\n T", "Unexpected tag:  T"},
      {"QVL\n0\nr\nroot\nA", "Unexpected tag: r"},
      {"QVL\n1\nt\n\nP\n0 0 0", "ERROR: line 7: the file ends inside a \"t\" record"},
      {"QVL\n1\nr\nroot", "ERROR: line 5: the file ends inside a \"r\" record"},
      {m + "3", "ERROR: line 11: the file ends inside a \"m\" record"},
      {m + "x\n0\n0", "ERROR: line 10: vertex count is not an integer: >x<"},
      {m + "1\n1.5\n0", "ERROR: line 11: triangle count is not an integer: >1.5<"},
      {m + "1\n0\n\n0 0 0\n1 1 1 1", "ERROR: line 12: flags is not an integer: ><"},
      {m + "-1\n0\n0\n1 1 1 1", "ERROR: line 10: negative count (verts: -1, tris: 0)"},
      {m + "0\n-5\n0\n1 1 1 1", "ERROR: line 10: negative count (verts: 0, tris: -5)"},
      {m + "2147483647\n1\n0\n0 0 0\n0 0 0\n1 1 1 1",
       "ERROR: line 10: the mesh needs 2147483649 lines (verts: 2147483647, tris: 1), 3 remain"},
      {m + "1\n2147483647\n0\n0 0 0\n1 1 1 1",
       "ERROR: line 10: the mesh needs 2147483649 lines (verts: 1, tris: 2147483647), 2 remain"},
      {m + "2147483648\n0\n0\n1 1 1 1",
       "ERROR: line 10: vertex count is not an integer: >2147483648<"},
      {m + "1\n0\n0\n0 0 0",
       "ERROR: line 10: the mesh needs 2 lines (verts: 1, tris: 0), 1 remain"},
      {m + "3\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 1 3\n1 1 1 1",
       "ERROR: line 16: face index 3 is outside the 3 vertices of P->Mesh1"},
      {m + "3\n1\n0\n0 0 0\n1 0 0\n0 1 0\n0 -1 2\n1 1 1 1",
       "ERROR: line 16: face index -1 is outside the 3 vertices of P->Mesh1"},
      // An unparsable face gives index 0, which an empty mesh does not have.
      {m + "0\n1\n0\nx y z\n1 1 1 1",
       "ERROR: line 13: face index 0 is outside the 0 vertices of P->Mesh1"},
      // Line numbers are those of the file, comments included.
      {"QVL\n// c\n// c\n1\nt\n\nP", "ERROR: line 8: the file ends inside a \"t\" record"},
  };
  ASSERT_TRUE(QVLT_txt::LoadText(Join(SmallModel(1)), 1));
  const auto previous = QVLT_txt::buffer;
  for (const auto& c : cases) {
    LogCapture capture;
    EXPECT_FALSE(QVLT_txt::LoadText(c.text, 1)) << c.text;
    // Looks for one line among those logged, since a case may log more: the face "x y z" also
    // fails as a number before its index 0 is refused.
    EXPECT_TRUE(capture.Has(c.log))
        << c.text << "\nlogged: " << (capture.Lines().empty() ? "" : capture.Lines().back());
    EXPECT_FALSE(capture.HasPart(" ms to read file ")) << c.text;
    EXPECT_EQ(QVLT_txt::buffer, previous) << c.text;
  }
}

TEST_F(QVLT_txtTest, FileFailures) {
  testing::TempDir dir;
  ASSERT_TRUE(QVLT_txt::LoadText(Join(SmallModel(1)), 1));
  const auto previous = QVLT_txt::buffer;
  {
    LogCapture capture;
    EXPECT_FALSE(QVLT_txt::Load(dir.Path() / "missing.txt", 1));
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"File not found!"});
  }
  {
    // A folder exists but cannot be read as a file.
    LogCapture capture;
    EXPECT_FALSE(QVLT_txt::Load(dir.Path(), 1));
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"ERROR: not a regular file: " + dir.Path().string()});
  }
  {
    // One byte above the model limit, made sparse: refused before it is read.
    const auto huge = dir.Path() / "huge.txt";
    std::ofstream(huge) << Join(SmallModel(1));
    const std::uint64_t size = sparescope::platform::MODEL_LIMIT_BYTES + 1;
    std::filesystem::resize_file(huge, size);
    LogCapture capture;
    EXPECT_FALSE(QVLT_txt::Load(huge, 1));
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"ERROR: " + huge.string() + " of " + std::to_string(size) +
                                       " bytes is larger than the limit of " +
                                       std::to_string(size - 1) + " bytes"});
  }
  EXPECT_EQ(QVLT_txt::buffer, previous);
}

TEST_F(QVLT_txtTest, TruncatedAtEveryLineFailsUnlessARecordJustEnded) {
  auto l = SmallModel(2);
  l.push_back("r");
  l.push_back("root");
  l.push_back("000001");
  // Lines after which the file is complete: the header, the "t", the "m" and the "r".
  const std::set<size_t> complete = {2, 8, 20, 23};
  // Two header lines, six for the "t" record, twelve for the mesh with its four-line version 2
  // trailer and three for the reference give the sums 2, 8, 20 and 23.
  ASSERT_EQ(l.size(), 23u);
  for (size_t count = 0; count <= l.size(); ++count) {
    const std::vector<std::string> prefix(l.begin(), l.begin() + static_cast<long>(count));
    for (const char* end : {"\n", "\r\n"}) {
      std::string text = Join(prefix, end);
      EXPECT_EQ(QVLT_txt::LoadText(text, 1), complete.count(count) == 1) << count;
      // The last line cut inside, without its line end, must not crash either.
      if (!text.empty()) {
        // Drops the line end and one more character. The result is not checked because it differs
        // by line: 000001 cut to 00000 still completes the reference, while a cut among the mesh's
        // counts leaves that record unfinished.
        text.resize(text.size() - std::string(end).size() - 1);
        QVLT_txt::LoadText(text, 1);
      }
    }
  }
}

TEST_F(QVLT_txtTest, LargeMeshIsLogged) {
  std::string text = "QVL\n0\nt\n\nBig\n0 0 0\n0 0 0 1\n1 1 1\nm\n65536\n1\n0\n";
  for (int i = 0; i < 65536; ++i) {
    text += "1 2 3\n";
  }
  // The face uses vertex 65535, the highest index that 65536 vertices allow. In version 0 its
  // corner order is not reversed.
  text += "0 1 65535\n1 1 1 1\n";
  LogCapture capture;
  ASSERT_TRUE(QVLT_txt::LoadText(text, 1, "big.txt"));
  const auto logged = capture.Lines();
  ASSERT_GE(logged.size(), 3u);
  EXPECT_EQ(logged[0], "big.txt");
  EXPECT_EQ(logged[1], "Big->Mesh1(verts: 65536, tris: 1)");
  const Decoded d = Decode(QVLT_txt::buffer);
  ASSERT_EQ(d.meshes.size(), 1u);
  EXPECT_EQ(d.meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 65535}));
}

TEST_F(QVLT_txtTest, TwoSpacesLogAParseErrorAndGiveZerosFromThere) {
  // Splitting at each single space turns "5  6 7" into 5, an empty piece, 6 and 7. The empty piece
  // stops the parsing of that line, so x keeps 5 and the rest stay 0, yet the load goes on and
  // succeeds.
  const std::string text = "QVL\n1\nt\n\nA\n0 0 0\n0 0 0 1\n1 1 1\nm\n1\n0\n0\n5  6 7\n1 1 1 1\n";
  LogCapture capture;
  ASSERT_TRUE(QVLT_txt::LoadText(text, 1));
  EXPECT_TRUE(capture.Has("floatParse() - not a number: ><"));
  const Decoded d = Decode(QVLT_txt::buffer);
  ASSERT_EQ(d.meshes.size(), 1u);
  EXPECT_EQ(d.meshes[0].positions, std::vector<glm::vec3>{glm::vec3(5, 0, 0)});
}

TEST_F(QVLT_txtTest, LineParsers) {
  // Parts beyond those needed are ignored, and too few give the default: zeros, or 0, 0, 0, 1 for
  // GetQuaternion. An unreadable part keeps the values before it and leaves the rest at the
  // default, so "1 x 3 4" gives 1, 0, 0, 1 as a quaternion. An empty line counts as one empty
  // part.
  struct Case {
    std::string line;
    Vector_3 v3;  // GetVector3 with factor 2
    Vector_4 v4;
    Vector_4 q;
    std::array<std::int32_t, 3> face;
    std::vector<std::string> log;  // in the order of the four calls
  } cases[] = {
      {"1 2 3 4", {2, 4, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3}, {}},
      {"1 2 3 4 5", {2, 4, 6}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3}, {}},
      {"1 2 3",
       {2, 4, 6},
       {},
       {0, 0, 0, 1},
       {1, 2, 3},
       {"GetVector4() - wrong param count: 3", "GetQuaternion() - wrong param count: 3"}},
      {"",
       {},
       {},
       {0, 0, 0, 1},
       {0, 0, 0},
       {"GetVector3() - wrong param count: 1 = ", "><", "GetVector4() - wrong param count: 1",
        "GetQuaternion() - wrong param count: 1", "GetFace() - wrong param count: 1"}},
      {"7 8",
       {},
       {},
       {0, 0, 0, 1},
       {0, 0, 0},
       {"GetVector3() - wrong param count: 2 = 7 8", ">7<", ">8<",
        "GetVector4() - wrong param count: 2", "GetQuaternion() - wrong param count: 2",
        "GetFace() - wrong param count: 2"}},
      {"1 x 3 4",
       {2, 0, 0},
       {1, 0, 0, 0},
       {1, 0, 0, 1},
       {1, 0, 0},
       {"floatParse() - not a number: >x<", "floatParse() - not a number: >x<", ">1<", ">x<", ">3<",
        ">4<", "floatParse() - not a number: >x<", "GetFace() - not an integer: >x<"}},
      {"1  2 3",
       {2, 0, 0},
       {1, 0, 0, 0},
       {1, 0, 0, 1},
       {1, 0, 0},
       {"floatParse() - not a number: ><", "floatParse() - not a number: ><", ">1<", "><", ">2<",
        ">3<", "floatParse() - not a number: ><", "GetFace() - not an integer: ><"}},
      {"-1.5 +2e1 .5 1E-1",
       {-3, 40, 1},
       {-1.5f, 20, 0.5f, 0.1f},
       {-1.5f, 20, 0.5f, 0.1f},
       {0, 0, 0},
       {"GetFace() - not an integer: >-1.5<"}},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    const Vector_3 v3 = QVLT_txt::GetVector3(c.line, 2);
    const Vector_4 v4 = QVLT_txt::GetVector4(c.line);
    const Vector_4 q = QVLT_txt::GetQuaternion(c.line);
    // GetFace takes whole numbers, so a line starting with -1.5 leaves the face at 0, 0, 0
    // although the float parsers accept it.
    const auto face = QVLT_txt::GetFace(c.line);
    // The text forms are rounded to two decimals, so tiny float differences do not matter, but an
    // error below that would not show either.
    EXPECT_EQ(v3.ToString(), c.v3.ToString()) << c.line;
    EXPECT_EQ(v4.ToString(), c.v4.ToString()) << c.line;
    EXPECT_EQ(q.ToString(), c.q.ToString()) << c.line;
    EXPECT_EQ(face, c.face) << c.line;
    EXPECT_EQ(capture.Lines(), c.log) << c.line;
  }
}

TEST_F(QVLT_txtTest, FloatParseTakesOnlyWholeInvariantNumbers) {
  // A value too small for a float is accepted as 0, as 1e-60 shows, whereas 1e40 in the list below
  // is an error. 3.4e38 lies just under the largest float.
  struct Good {
    const char* text;
    float value;
  } good[] = {{"0", 0},        {"-0.25", -0.25f},  {"+3", 3},          {"1e3", 1000},
              {"1.5E+2", 150}, {"2.", 2},          {".5", 0.5f},       {"007", 7},
              {"1e-60", 0},    {"-1e-3", -0.001f}, {"3.4e38", 3.4e38f}};
  for (const auto& g : good) {
    EXPECT_EQ(QVLT_txt::floatParse(g.text), g.value) << g.text;
  }
  // Surrounding spaces, a decimal comma, hex, a suffix and words such as inf are all refused. The
  // last entry is a digit outside ASCII.
  const char* bad[] = {"",  " 1",  "1 ",   "1,5", "1.2.3", "abc",  "1e",    "e5", "+", "-",
                       ".", "+-1", "0x10", "inf", "nan",   "1e40", "-1e39", "1f", "١"};
  for (const char* b : bad) {
    EXPECT_THROW(QVLT_txt::floatParse(b), FormatError) << b;
  }
  try {
    QVLT_txt::floatParse("1e40");
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "floatParse() - out of the float range: >1e40<");
  }
}

TEST_F(QVLT_txtTest, TextFormsAndLeftHanded) {
  // Commas group the thousands and also separate the components, so this text cannot be split back
  // into numbers at its commas.
  EXPECT_EQ((Vector_3{1, -2.5f, 1234567}).ToString(), "(1.00,-2.50,1,234,567.00)");
  // Rounding comes before grouping: 999.999 becomes 1,000.00.
  EXPECT_EQ((Vector_4{0, 999.999f, -1000, 0.126f}).ToString(), "(0.00,1,000.00,-1,000.00,0.13)");
  // Y and Z change places while x stays, so applying the swap twice gives the original back.
  const Vector_3 turned = QVLT_txt::ToLeftHanded(Vector_3{1, 2, 3});
  EXPECT_EQ(turned.ToString(), "(1.00,3.00,2.00)");
}

}  // namespace
}  // namespace sparescope::formats
