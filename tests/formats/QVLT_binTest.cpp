/*
 * Tests the static QVLT_bin front end, which holds one current model buffer, and the colour keys
 * of MaterialKey. A buffer arrives through SetBuffer, through Load3D for plain files, or through
 * LoadGZ and SetBufferFromGZ for gzip data; ValidateBuffer judges its 7-byte header, and
 * OpenReader starts a reader whose position shows in the static offset. A failed load returns
 * false, and the tests separate two outcomes: data that cannot be obtained leaves the old buffer
 * in place, while data with a bad header replaces it. refusedLimit tells a refusal for size from
 * other failures.
 */
#include "formats/QVLT_bin.h"

#include "ModelFixtures.h"
#include "formats/MaterialKey.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sparescope::formats;
using sparescope::platform::Gzip;
using sparescope::platform::LogCapture;
using sparescope::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The state of QVLT_bin is static and would leak from one test into the next, so it is reset on
// both sides. FilesLargerThanTheLimitAreNotRead relies on this when it expects an empty buffer
// without clearing it.
class QVLT_binTest : public ::testing::Test {
 protected:
  void SetUp() override { QVLT_bin::ResetForTests(); }
  void TearDown() override { QVLT_bin::ResetForTests(); }
};

Bytes SampleModel() {
  return fixtures::WriteModel(2, fixtures::SampleRecords(2));
}

void WriteRaw(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadRaw(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(QVLT_binTest, HeaderCheck) {
  struct Case {
    Bytes buffer;
    bool valid;
  };
  // The version is a little-endian 32-bit number and all four bytes count: 1, 1, 0, 0 is 257, not
  // version 1. Bytes after the header play no part in the result.
  const Case cases[] = {
      {{'Q', 'V', 'L', 3, 0, 0, 0}, true},
      {{'Q', 'V', 'L', 0, 0, 0, 0, 't'}, true},
      {{'Q', 'V', 'L', 2, 0, 0, 0, 0, 0}, true},
      {{'Q', 'V', 'L', 4, 0, 0, 0}, false},
      {{'Q', 'V', 'L', 0xFF, 0xFF, 0xFF, 0xFF}, false},  // version -1
      {{'Q', 'V', 'L', 1, 1, 0, 0}, false},
      {{'Q', 'V', 'L', 1, 0, 1, 0}, false},
      {{'Q', 'V', 'L', 1, 0, 0, 1}, false},
      {{'q', 'V', 'L', 1, 0, 0, 0}, false},
      {{'Q', 'v', 'L', 1, 0, 0, 0}, false},
      {{'Q', 'V', 'X', 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    QVLT_bin::SetBuffer(c.buffer);
    EXPECT_EQ(QVLT_bin::ValidateBuffer(), c.valid) << testing::PrintToString(c.buffer);
  }
  // A buffer too short for the header is a FormatError rather than false, the empty buffer
  // included.
  for (size_t n = 0; n < 7; ++n) {
    QVLT_bin::SetBuffer(Bytes(n, 'Q'));
    EXPECT_THROW(QVLT_bin::ValidateBuffer(), FormatError) << n << " bytes";
  }
  // Seven bytes of version 3: valid, and no records.
  QVLT_bin::SetBuffer({'Q', 'V', 'L', 3, 0, 0, 0});
  ModelReader& reader = QVLT_bin::OpenReader();
  EXPECT_EQ(QVLT_bin::fileVersion, 3);
  EXPECT_EQ(QVLT_bin::offset, 7u);
  EXPECT_EQ(std::string(QVLT_bin::magic.begin(), QVLT_bin::magic.end()), "QVL");
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_EQ(reader.Stop().reason, ReadStopReason::EndOfData);
}

TEST_F(QVLT_binTest, ReadInfoXMLKeepsTheLastText) {
  ModelWriter writer(3);
  writer.Write(StructureRecord{"<CadRoot/>"});
  writer.Write(StructureRecord{});
  QVLT_bin::SetBuffer(writer.Take());
  QVLT_bin::fileXML = "earlier";
  ModelReader& reader = QVLT_bin::OpenReader();
  // The tag has to be read first, since ReadInfoXML starts at the count in front of the text.
  ASSERT_EQ(reader.ReadTag(), 'x');
  EXPECT_TRUE(QVLT_bin::ReadInfoXML());
  EXPECT_EQ(QVLT_bin::fileXML, "<CadRoot/>");
  // Header 7, tag 1, count 4 and ten characters of text give 22.
  EXPECT_EQ(QVLT_bin::offset, 7u + 1 + 4 + 10);
  ASSERT_EQ(reader.ReadTag(), 'x');
  // A record without text is still consumed, but it returns false and leaves fileXML alone, so it
  // cannot erase the text found earlier.
  EXPECT_FALSE(QVLT_bin::ReadInfoXML());
  EXPECT_EQ(QVLT_bin::fileXML, "<CadRoot/>");
  EXPECT_EQ(QVLT_bin::offset, QVLT_bin::buffer.size());
  EXPECT_EQ(reader.ReadTag(), 0);
}

TEST_F(QVLT_binTest, ConvertRotationIsRxRzRy) {
  // The three axis rotations written out as matrices, applied Ry, then Rz, then Rx.
  const auto rotate = [](float xDeg, float yDeg, float zDeg, glm::vec3 v) {
    const float x = glm::radians(xDeg), y = glm::radians(yDeg), z = glm::radians(zDeg);
    // The right-hand side is a complete vector built from the old v before the assignment, so the
    // components do not overwrite one another. For y = 90 degrees, (1, 0, 0) becomes (0, 0, -1).
    v = {std::cos(y) * v.x + std::sin(y) * v.z, v.y, -std::sin(y) * v.x + std::cos(y) * v.z};
    v = {std::cos(z) * v.x - std::sin(z) * v.y, std::sin(z) * v.x + std::cos(z) * v.y, v.z};
    v = {v.x, std::cos(x) * v.y - std::sin(x) * v.z, std::sin(x) * v.y + std::cos(x) * v.z};
    return v;
  };
  // The three axis vectors already determine a rotation. The angle sets bring in the order of the
  // factors, a negative angle and one beyond 180 degrees.
  const glm::vec3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -2, 1.5f}};
  const glm::vec3 angles[] = {{0, 90, 0}, {90, 0, 90}, {30, 45, 60}, {-120, 10, 200}};
  for (const glm::vec3& a : angles) {
    const glm::quat q = QVLT_bin::ConvertRotation(a.x, a.y, a.z);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    for (const glm::vec3& p : probes) {
      const glm::vec3 got = q * p;
      const glm::vec3 want = rotate(a.x, a.y, a.z, p);
      EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-5f)
          << "angles " << a.x << "," << a.y << "," << a.z << " probe " << p.x << "," << p.y << ","
          << p.z;
    }
  }
  // 90 degrees about +Y takes +X to -Z and +Z to +X.
  const glm::quat y90 = QVLT_bin::ConvertRotation(0, 90, 0);
  EXPECT_NEAR(glm::distance(y90 * glm::vec3(1, 0, 0), glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::distance(y90 * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
  // Rx(90) * Rz(90): +X goes to +Y by Rz, then to +Z by Rx.
  const glm::quat xz = QVLT_bin::ConvertRotation(90, 0, 90);
  // The opposite order would leave +X unchanged in Rx and end at +Y, so this check tells the two
  // orders apart.
  EXPECT_NEAR(glm::distance(xz * glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)), 0.0f, 1e-6f);
}

TEST(MaterialKey, OpaqueAndTransparentKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    glm::vec4 colour;
    const char* key;
  };
  // O with three hex pairs stands for an alpha of 1 or more, T with a fourth pair for an alpha
  // below 1 or NaN. Channels are clamped to 0..1, scaled by 255 and rounded: 171/255 gives AB, and
  // 0.002 gives 0.51, hence 01. The letter depends on alpha before rounding, which is why 0.999
  // gives T although its pair is FF.
  const Case cases[] = {
      {{1, 0, 0, 1}, "OFF0000"},
      {{1, 0, 0, 0.5f}, "TFF000080"},
      {{0, 0, 0, 0}, "T00000000"},
      {{10 / 255.0f, 171 / 255.0f, 0.5f, 2}, "O0AAB80"},  // upper case; 127.5 rounds up
      {{0.999f, 0.001f, 0.002f, 0.999f}, "TFF0001FF"},    // alpha below 1 stays transparent
      {{2, -1, inf, 1}, "OFF00FF"},                       // clamped
      {{nan, 1, 1, 1}, "O00FFFF"},
      {{1, 1, 1, nan}, "TFFFFFF00"},  // NaN counts as 0
      {{-inf, 0, 0, -inf}, "T00000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaterialKey(c.colour), c.key);
  }
}

TEST_F(QVLT_binTest, PlainAndGzipFilesRoundTrip) {
  TempDir dir;
  const Bytes model = SampleModel();
  const auto plain = dir.Path() / "model.bin";
  const auto gz = dir.Path() / "sub" / "000.gz";

  QVLT_bin::SetBuffer(model);
  ASSERT_TRUE(QVLT_bin::Save3D(plain));
  ASSERT_TRUE(QVLT_bin::SaveGZ(gz));
  EXPECT_EQ(ReadRaw(plain), model);
  EXPECT_TRUE(Gzip::IsGzip(ReadRaw(gz)));
  EXPECT_EQ(Gzip::Decompress(ReadRaw(gz)), model);

  struct Case {
    bool (*load)(const std::filesystem::path&);
    std::filesystem::path file;
  };
  // LoadGZ has a second parameter, the size limit, with a default. Its type therefore does not
  // match the pointer in Case, and a lambda without captures wraps it.
  const Case cases[] = {{&QVLT_bin::Load3D, plain},
                        {[](const std::filesystem::path& f) { return QVLT_bin::LoadGZ(f); }, gz}};
  for (const Case& c : cases) {
    QVLT_bin::ClearBuffer();
    EXPECT_TRUE(QVLT_bin::GetBuffer().empty());
    LogCapture log;
    ASSERT_TRUE(c.load(c.file));
    EXPECT_EQ(QVLT_bin::GetBuffer(), model);
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string line = log.Lines()[0];
    const std::string suffix = " ms to read file " + c.file.string();
    // Guards the substr calls, since with a shorter line the unsigned difference would wrap
    // around. It also demands at least one character for the milliseconds.
    ASSERT_GT(line.size(), suffix.size());
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix);
    const std::string ms = line.substr(0, line.size() - suffix.size());
    EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << line;
  }
  // Loaded as is, a gzip file is a buffer with a bad header: kept, but false.
  EXPECT_FALSE(QVLT_bin::Load3D(gz));
  EXPECT_EQ(QVLT_bin::GetBuffer(), ReadRaw(gz));
}

TEST_F(QVLT_binTest, SavingAnEmptyBufferFails) {
  TempDir dir;
  LogCapture log;
  EXPECT_FALSE(QVLT_bin::Save3D(dir.Path() / "a.bin"));
  EXPECT_FALSE(QVLT_bin::SaveGZ(dir.Path() / "a.gz"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.gz"));
  EXPECT_TRUE(log.Has("Model buffer is empty, not saved: " + (dir.Path() / "a.bin").string()));

  // A folder in the way of the file: false with the error's message.
  QVLT_bin::SetBuffer(SampleModel());
  // With x inside, taken is a non-empty folder, which can be neither opened for writing nor
  // replaced by a file.
  std::filesystem::create_directories(dir.Path() / "taken" / "x");
  log.Clear();
  EXPECT_FALSE(QVLT_bin::Save3D(dir.Path() / "taken"));
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(QVLT_binTest, MissingAndNotGzipFilesLeaveTheBuffer) {
  TempDir dir;
  const Bytes model = SampleModel();
  WriteRaw(dir.Path() / "plain.bin", model);
  const Bytes before = {'Q', 'V', 'L', 1, 0, 0, 0, 'd'};
  QVLT_bin::SetBuffer(before);

  LogCapture log;
  EXPECT_FALSE(QVLT_bin::Load3D(dir.Path() / "missing.bin"));
  EXPECT_FALSE(QVLT_bin::LoadGZ(dir.Path() / "missing.gz"));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(QVLT_bin::GetBuffer(), before);

  EXPECT_FALSE(QVLT_bin::LoadGZ(dir.Path() / "plain.bin"));
  EXPECT_FALSE(QVLT_bin::SetBufferFromGZ(model));
  // One byte is too short for the two-byte gzip signature, so the check has to look at the length
  // first.
  EXPECT_FALSE(QVLT_bin::SetBufferFromGZ(Bytes{31}));
  EXPECT_EQ(QVLT_bin::GetBuffer(), before);
}

// Unlike a missing file or data that is not gzip, these inputs are obtained in full and stored
// before the header is judged. The new bytes therefore stay in the buffer although the load
// returns false.
TEST_F(QVLT_binTest, BadHeaderKeepsTheBuffer) {
  TempDir dir;
  const Bytes wrongVersion = {'Q', 'V', 'L', 4, 0, 0, 0, 'd'};
  const Bytes shortBuffer = {'Q', 'V', 'L'};
  WriteRaw(dir.Path() / "wrong.bin", wrongVersion);
  WriteRaw(dir.Path() / "short.bin", shortBuffer);
  WriteRaw(dir.Path() / "short.gz", Gzip::Compress(shortBuffer));
  const std::string shortMessage = "model buffer of 3 bytes is shorter than its 7-byte header";

  LogCapture log;
  EXPECT_FALSE(QVLT_bin::Load3D(dir.Path() / "wrong.bin"));
  EXPECT_EQ(QVLT_bin::GetBuffer(), wrongVersion);
  EXPECT_FALSE(QVLT_bin::SetBufferFromGZ(Gzip::Compress(wrongVersion)));
  EXPECT_EQ(QVLT_bin::GetBuffer(), wrongVersion);

  log.Clear();
  EXPECT_FALSE(QVLT_bin::Load3D(dir.Path() / "short.bin"));
  EXPECT_EQ(QVLT_bin::GetBuffer(), shortBuffer);
  EXPECT_TRUE(log.Has(shortMessage));

  // The plus turns each lambda into a plain function pointer, which gives the list one element
  // type. That rules out captures, so the file has a relative name and the test switches the
  // current folder to the temporary one.
  for (auto load : {+[] { return QVLT_bin::LoadGZ("short.gz"); },
                    +[] {
                      return QVLT_bin::SetBufferFromGZ(Gzip::Compress(Bytes{'Q', 'V', 'L'}));
                    }}) {
    QVLT_bin::ClearBuffer();
    log.Clear();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const bool loaded = load();
    // Restored before the checks, so the temporary folder is no longer the current one when
    // TempDir goes out of scope.
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(QVLT_bin::GetBuffer(), shortBuffer);
    EXPECT_TRUE(log.Has(shortMessage));
  }
}

TEST_F(QVLT_binTest, OversizedOrTruncatedGzipFailsWithTheMessage) {
  TempDir dir;
  const Bytes model = SampleModel();
  const Bytes gz = Gzip::Compress(model);
  // A gzip stream ends in an 8-byte trailer, so cutting five bytes leaves the compressed data
  // whole but the trailer incomplete.
  const Bytes truncated(gz.begin(), gz.end() - 5);
  WriteRaw(dir.Path() / "big.gz", gz);
  WriteRaw(dir.Path() / "cut.gz", truncated);
  const Bytes before = {'Q', 'V', 'L', 1, 0, 0, 0};
  const std::string limit =
      "decompressed size exceeds the limit of " + std::to_string(model.size() - 1) + " bytes";

  QVLT_bin::SetBuffer(before);
  LogCapture log;
  EXPECT_FALSE(QVLT_bin::SetBufferFromGZ(gz, model.size() - 1));
  EXPECT_TRUE(log.Has(limit));
  EXPECT_EQ(QVLT_bin::refusedLimit, model.size() - 1);
  EXPECT_FALSE(QVLT_bin::LoadGZ(dir.Path() / "big.gz", model.size() - 1));
  EXPECT_EQ(QVLT_bin::refusedLimit, model.size() - 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{limit, limit}));
  EXPECT_EQ(QVLT_bin::GetBuffer(), before);

  // Damage is no refusal for size.
  log.Clear();
  EXPECT_FALSE(QVLT_bin::SetBufferFromGZ(truncated));
  // The refusals above set this field, so nullopt here means that the failed load cleared it.
  EXPECT_EQ(QVLT_bin::refusedLimit, std::nullopt);
  EXPECT_FALSE(QVLT_bin::LoadGZ(dir.Path() / "cut.gz"));
  EXPECT_EQ(QVLT_bin::refusedLimit, std::nullopt);
  ASSERT_EQ(log.Lines().size(), 2u);
  for (const std::string& line : log.Lines()) {
    EXPECT_NE(line.find("damaged or truncated gzip stream"), std::string::npos) << line;
  }
  EXPECT_EQ(QVLT_bin::GetBuffer(), before);

  // The exact bound is enough.
  EXPECT_TRUE(QVLT_bin::SetBufferFromGZ(gz, model.size()));
  EXPECT_EQ(QVLT_bin::GetBuffer(), model);
}

TEST_F(QVLT_binTest, FilesLargerThanTheLimitAreNotRead) {
  TempDir dir;
  const Bytes model = SampleModel();
  const Bytes gz = Gzip::Compress(model);
  WriteRaw(dir.Path() / "model.bin", model);
  WriteRaw(dir.Path() / "model.gz", gz);
  const std::string rawTooLarge = (dir.Path() / "model.bin").string() +
                                  " is larger than the limit of " +
                                  std::to_string(model.size() - 1) + " bytes";

  LogCapture log;
  EXPECT_EQ(QVLT_bin::ReadModelFile(dir.Path() / "model.bin", model.size()), model);
  EXPECT_EQ(QVLT_bin::refusedLimit, std::nullopt);
  EXPECT_EQ(QVLT_bin::ReadModelFile(dir.Path() / "model.bin", model.size() - 1), std::nullopt);
  EXPECT_EQ(QVLT_bin::refusedLimit, model.size() - 1);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{rawTooLarge});
  // A compressed file larger than the bound is refused before it is decompressed.
  EXPECT_FALSE(QVLT_bin::LoadGZ(dir.Path() / "model.gz", gz.size() - 1));
  EXPECT_EQ(QVLT_bin::refusedLimit, gz.size() - 1);
  EXPECT_TRUE(QVLT_bin::GetBuffer().empty());

  // A file of the model limit and one byte more, made sparse: refused without reading it.
  const auto huge = dir.Path() / "huge.bin";
  WriteRaw(huge, model);
  // Extending the file adds zeros, which a file system with sparse files need not store. The valid
  // header in front leaves the size as the ground for the refusal.
  std::filesystem::resize_file(huge, sparescope::platform::MODEL_LIMIT_BYTES + 1);
  log.Clear();
  EXPECT_FALSE(QVLT_bin::Load3D(huge));
  EXPECT_EQ(QVLT_bin::refusedLimit, sparescope::platform::MODEL_LIMIT_BYTES);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{
                             huge.string() + " is larger than the limit of " +
                             std::to_string(sparescope::platform::MODEL_LIMIT_BYTES) + " bytes"});
  EXPECT_TRUE(QVLT_bin::GetBuffer().empty());
}

}  // namespace
