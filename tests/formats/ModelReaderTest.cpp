/*
 * Checks how binary model buffers become records, by comparing the delivered records and the
 * reason for stopping with known input. Input comes by two routes: fixture records pass through
 * ModelWriter and back, while Header plus a ByteWriter lay bytes down by hand, so a mistake shared
 * by writer and reader still shows. ReadModel builds a ModelReader, calls Next until it yields
 * nothing and then asks Stop for the reason. A short header or an oversized buffer throws
 * FormatError from the constructor, whereas a damaged record just ends the list.
 */
#include "formats/ModelReader.h"

#include "ModelFixtures.h"
#include "formats/ByteWriter.h"
#include "formats/ModelWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace sparescope::formats;
using namespace sparescope::formats::fixtures;
using Bytes = std::vector<std::uint8_t>;

// Returns the writer with the 7 header bytes in it, three for the magic and four for the version,
// so a test appends its records right behind them and the first tag lies at offset 7.
ByteWriter Header(std::int32_t version) {
  ByteWriter w;
  w.WriteByte('Q');
  w.WriteByte('V');
  w.WriteByte('L');
  w.WriteInt32(version);
  return w;
}

void WriteFloats(ByteWriter& w, std::initializer_list<float> values) {
  for (float v : values) {
    w.WriteFloat(v);
  }
}

std::string TagsOf(const std::vector<ModelRecord>& records) {
  std::string tags;
  for (const ModelRecord& r : records) {
    tags += TagOf(r);
  }
  return tags;
}

TEST(ModelReader, EveryRecordKindRoundTripsInEveryVersion) {
  for (std::int32_t version = 0; version <= 3; ++version) {
    for (bool terminator : {false, true}) {
      const std::vector<ModelRecord> records = SampleRecords(version);
      Bytes buffer = WriteModel(version, records, terminator);
      // Bytes after a terminator are never read.
      if (terminator) {
        // The extra byte is an unknown tag, so a reader that went past the terminator would stop
        // with UnknownTag instead.
        buffer.push_back('q');
      }
      const ReadResult result = ReadModel(buffer);
      EXPECT_EQ(result.version, version);
      EXPECT_EQ(result.stop.reason,
                terminator ? ReadStopReason::Terminator : ReadStopReason::EndOfData);
      // With a terminator the stop offset is that of the zero byte itself, two from the end
      // because of the appended byte. Otherwise it is the end of the buffer.
      EXPECT_EQ(result.stop.offset, buffer.size() - (terminator ? 2 : 0));
      ASSERT_EQ(TagsOf(result.records), "tttmtmtrxxd") << "version " << version;
      for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(result.records[i] == records[i])
            << "version " << version << ", record " << i << " ('" << TagOf(records[i]) << "')";
      }
    }
  }
}

// Hand-written bytes of a mesh record, to pin the layout independently of ModelWriter.
struct MeshLayoutCase {
  std::int32_t version;
  std::int32_t flags;
};

TEST(ModelReader, MeshLayoutFollowsFlagsAndVersion) {
  const MeshLayoutCase cases[] = {{1, 0}, {1, 14}, {2, 0}, {2, 14}, {3, 14}, {0, 14}};
  for (const MeshLayoutCase& c : cases) {
    ByteWriter w = Header(c.version);
    w.WriteByte('m');
    w.WriteInt32(2);  // vertices
    w.WriteInt32(1);  // triangles
    w.WriteInt32(c.flags);
    WriteFloats(w, {1, 2, 3, 4, 5, 6});
    if (c.flags & MESH_NORMALS) {
      WriteFloats(w, {10, 11, 12, 13, 14, 15});
    }
    if (c.flags & MESH_TANGENTS) {
      WriteFloats(w, {20, 21, 22, 23, 24, 25, 26, 27});
    }
    if (c.flags & MESH_UV) {
      WriteFloats(w, {30, 31, 32, 33});
    }
    // Index 1 appears twice because two vertices allow just 0 and 1, and ReadModel rejects a mesh
    // with a larger index by default.
    w.WriteInt32(0);
    w.WriteInt32(1);
    w.WriteInt32(1);
    if (c.version == 2) {
      w.WriteString("");  // an empty material name: only the count
      WriteFloats(w, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 9});
    } else {
      WriteFloats(w, {0.1f, 0.2f, 0.3f, 0.4f});
    }
    const Bytes buffer = w.Take();
    const size_t perVertex = 12 + (c.flags & MESH_NORMALS ? 12 : 0) +
                             (c.flags & MESH_TANGENTS ? 16 : 0) + (c.flags & MESH_UV ? 8 : 0);
    // Checks the hand-written input before the reader sees it. For version 1 with flags 14 a
    // vertex takes 12 + 12 + 16 + 8 = 48 bytes, so the buffer has 7 + 1 + 12 + 96 + 12 + 16 = 144.
    // Version 2 ends in 40 bytes instead of 16: a 4-byte name count and nine floats.
    ASSERT_EQ(buffer.size(), 7 + 1 + 12 + 2 * perVertex + 12 + (c.version == 2 ? 40 : 16));

    const ReadResult result = ReadModel(buffer);
    SCOPED_TRACE("version " + std::to_string(c.version) + ", flags " + std::to_string(c.flags));
    ASSERT_EQ(result.stop.reason, ReadStopReason::EndOfData) << result.stop.Describe();
    ASSERT_EQ(result.records.size(), 1u);
    const MeshRecord& m = std::get<MeshRecord>(result.records[0]);
    if (c.version == 0) {
      EXPECT_EQ(m.positions, (std::vector<glm::vec3>{{-1, 3, 2}, {-4, 6, 5}}));
    } else {
      EXPECT_EQ(m.positions, (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
    }
    if (c.flags & MESH_NORMALS) {
      // Normals, tangents and texture coordinates are never converted.
      EXPECT_EQ(m.normals, (std::vector<glm::vec3>{{10, 11, 12}, {13, 14, 15}}));
      EXPECT_EQ(m.tangents, (std::vector<glm::vec4>{{20, 21, 22, 23}, {24, 25, 26, 27}}));
      EXPECT_EQ(m.uv, (std::vector<glm::vec2>{{30, 31}, {32, 33}}));
    } else {
      EXPECT_TRUE(m.normals.empty() && m.tangents.empty() && m.uv.empty());
    }
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 1}));
    EXPECT_EQ(m.colour, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    if (c.version == 2) {
      EXPECT_EQ(m.materialName, "");
      EXPECT_EQ(m.secondColour, glm::vec4(0.5f, 0.6f, 0.7f, 0.8f));
      EXPECT_EQ(m.extra, 9.0f);
    }
    // The writer produces exactly these bytes from the record it read.
    ModelWriter writer(c.version);
    // For version 0 the writer has to undo the position conversion: the record holds (-1, 3, 2),
    // while the expected bytes hold 1, 2, 3.
    writer.Write(m);
    EXPECT_EQ(writer.Take(), buffer);
  }
}

TEST(ModelReader, TransformAndStructureLayout) {
  ByteWriter w = Header(0);
  w.WriteByte('t');
  w.WriteInt32(-1);  // parent name: empty, no bytes follow
  w.WriteString("node");
  WriteFloats(w, {1, 2, 3, 10, 20, 30, 40, 1, 2, 1});
  w.WriteByte('x');
  w.WriteInt32(-5);  // no text
  w.WriteByte('x');
  w.WriteString("<a/>");
  // The end mark is an ordinary record to the reader, so the reference written after it must still
  // be delivered.
  w.WriteByte('d');
  w.WriteByte('r');
  w.WriteString("root");
  w.WriteInt32(0);
  const Bytes buffer = w.Take();

  const ReadResult result = ReadModel(buffer);
  ASSERT_EQ(TagsOf(result.records), "txxdr");
  EXPECT_EQ(result.stop.reason, ReadStopReason::EndOfData);
  // Version 0 converts mesh positions only, never transforms.
  EXPECT_EQ(std::get<TransformRecord>(result.records[0]),
            (TransformRecord{"", "node", {1, 2, 3}, {10, 20, 30, 40}, {1, 2, 1}}));
  // For a structure record a negative count means no text, which the optional keeps apart from an
  // empty string. For a name it gives the empty string.
  EXPECT_FALSE(std::get<StructureRecord>(result.records[1]).text.has_value());
  EXPECT_EQ(std::get<StructureRecord>(result.records[2]).text, "<a/>");
  EXPECT_EQ(std::get<ReferenceRecord>(result.records[4]), (ReferenceRecord{"root", ""}));
}

TEST(ModelReader, UnknownTagAndTerminatorEndTheRecords) {
  struct Case {
    std::uint8_t byte;
    ReadStopReason reason;
    std::string describe;
  };
  // The terminator is expected at offset 8, behind seven header bytes and the one-byte 'd' record.
  // The upper-case 'T' shows that tags are matched by case.
  const Case cases[] = {{'q', ReadStopReason::UnknownTag, "Unexpected tag: q"},
                        {'T', ReadStopReason::UnknownTag, "Unexpected tag: T"},
                        {0, ReadStopReason::Terminator, "Zero terminator at offset 8"}};
  for (const Case& c : cases) {
    ByteWriter w = Header(3);
    w.WriteByte('d');
    w.WriteByte(c.byte);
    w.WriteByte('d');
    const Bytes buffer = w.Take();
    ModelReader reader(buffer);
    ASSERT_TRUE(reader.Next().has_value());
    EXPECT_FALSE(reader.Next().has_value());
    EXPECT_EQ(reader.Stop().reason, c.reason);
    EXPECT_EQ(reader.Stop().Describe(), c.describe);
    // Once stopped, always stopped: the record after the stop is never read.
    EXPECT_FALSE(reader.Next().has_value());
    EXPECT_EQ(reader.Stop().reason, c.reason);
  }
}

TEST(ModelReader, TruncationAtEveryLengthDeliversWholeRecordsOnly) {
  for (std::int32_t version : {0, 2}) {
    const std::vector<ModelRecord> records = SampleRecords(version);
    // Where each record ends, so a cut at a boundary is a clean end of data.
    std::vector<size_t> ends;
    ModelWriter writer(version);
    for (const ModelRecord& r : records) {
      writer.Write(r);
      // Size counts the header too, so these ends can be compared directly with the cut lengths
      // below.
      ends.push_back(writer.Size());
    }
    const Bytes full = writer.Take();
    for (size_t length = 0; length < full.size(); ++length) {
      // An exact-size copy, so reading one byte too far is caught by AddressSanitizer.
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      if (length < 7) {
        EXPECT_THROW(ModelReader{cut}, FormatError);
        continue;
      }
      const ReadResult result = ReadModel(cut);
      // Counts the records that end at or before the cut. The length stays below full.size(), the
      // end of the last record, so whole is a valid index when the tag is checked below.
      size_t whole = 0;
      while (whole < ends.size() && ends[whole] <= length) {
        ++whole;
      }
      SCOPED_TRACE("version " + std::to_string(version) + ", length " + std::to_string(length));
      ASSERT_EQ(result.records.size(), whole);
      for (size_t i = 0; i < whole; ++i) {
        EXPECT_TRUE(result.records[i] == records[i]) << "record " << i;
      }
      const bool atBoundary = length == 7 || (whole > 0 && ends[whole - 1] == length);
      EXPECT_EQ(result.stop.reason,
                atBoundary ? ReadStopReason::EndOfData : ReadStopReason::BadRecord);
      if (!atBoundary) {
        EXPECT_EQ(result.stop.tag, TagOf(records[whole]));
        EXPECT_FALSE(result.stop.message.empty());
      }
    }
  }
}

TEST(ModelReader, HugeAndNegativeCountsEndAtOnce) {
  constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    char tag;
    std::vector<std::int32_t> ints;
  };
  // The positive counts ask for far more than the buffer holds: 2^31-1 vertices need
  // 25,769,803,764 bytes for their positions alone. That product does not fit 32 bits, so a size
  // check in 32-bit arithmetic could wrap and pass.
  const Case cases[] = {
      {"2^31-1 vertices", 'm', {MAX, 0, 0}},
      {"2^31-1 vertices with every array", 'm', {MAX, 1, 14}},
      {"-2^31 vertices", 'm', {std::numeric_limits<std::int32_t>::min(), 0, 0}},
      {"2^31-1 triangles", 'm', {0, MAX, 0}},
      {"negative vertices", 'm', {-1, 0, 0}},
      {"negative triangles", 'm', {3, -1, 0}},
      {"huge parent name", 't', {MAX}},
      {"huge element name", 'r', {0, MAX}},
      {"huge structure text", 'x', {MAX}},
  };
  for (const Case& c : cases) {
    ByteWriter w = Header(2);
    w.WriteByte(static_cast<std::uint8_t>(c.tag));
    for (std::int32_t v : c.ints) {
      w.WriteInt32(v);
    }
    // The 76 bytes behind the counts are filler that a wrongly accepted count could misread. The
    // largest case has 7 + 1 + 12 + 76 = 96 bytes, within the bound asserted below.
    WriteFloats(w, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    const Bytes buffer = w.Take();
    ASSERT_LT(buffer.size(), 100u);
    const ReadResult result = ReadModel(buffer);
    EXPECT_TRUE(result.records.empty()) << c.what;
    EXPECT_EQ(result.stop.reason, ReadStopReason::BadRecord) << c.what;
    EXPECT_EQ(result.stop.tag, c.tag) << c.what;
  }
}

TEST(ModelReader, ABufferLargerThanTheLimitIsRefused) {
  const std::vector<std::uint8_t> buffer = {'Q', 'V', 'L', 1, 0, 0, 0, 't'};
  try {
    // The limit is inclusive: 8 bytes are refused against a limit of 7, but accepted with a limit
    // of 8 at the end of this test.
    ModelReader reader(buffer, IndexCheck::Reject, buffer.size() - 1);
    ADD_FAILURE() << "a buffer above the limit was read";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "model buffer of 8 bytes is larger than the limit of 7 bytes");
  }
  EXPECT_EQ(ModelReader(buffer, IndexCheck::Reject, buffer.size()).Version(), 1);
}

TEST(ModelReader, OutOfRangeIndicesAreRejectedUnlessKept) {
  MeshRecord mesh = MakeMesh(3, 2, 0);
  // MakeMesh gives the indices 0, 1, 2, 0, 1, 2 here. The fifth becomes 3, the smallest value out
  // of range for three vertices.
  mesh.indices[4] = 3;  // == vertexCount
  ModelWriter writer(1);
  writer.Write(mesh);
  writer.Write(EndMarkRecord{});
  const Bytes buffer = writer.Take();

  const ReadResult rejected = ReadModel(buffer);
  // One bad index drops the whole mesh and ends the reading, so the end mark behind it is not
  // delivered either.
  EXPECT_TRUE(rejected.records.empty());
  EXPECT_EQ(rejected.stop.reason, ReadStopReason::BadRecord);
  EXPECT_NE(rejected.stop.message.find("vertex count 3"), std::string::npos);

  const ReadResult kept = ReadModel(buffer, IndexCheck::Keep);
  ASSERT_EQ(TagsOf(kept.records), "md");
  EXPECT_FALSE(std::get<MeshRecord>(kept.records[0]).IndicesInRange());
  EXPECT_TRUE(std::get<MeshRecord>(kept.records[0]) == mesh);
}

TEST(ModelReader, IndicesInRange) {
  struct Case {
    std::int32_t vertexCount;
    std::vector<std::uint32_t> indices;
    bool inRange;
  };
  // An empty list is in range even without vertices, but index 0 is not. 0xFFFFFFFF must be
  // compared unsigned, since as a signed -1 it would pass a test for being below 3.
  const Case cases[] = {{0, {}, true},         {0, {0, 0, 0}, false},
                        {1, {0, 0, 0}, true},  {3, {0, 1, 2}, true},
                        {3, {0, 3, 1}, false}, {3, {0xFFFFFFFFu, 0, 1}, false}};
  for (const Case& c : cases) {
    MeshRecord m;
    m.vertexCount = c.vertexCount;
    m.indices = c.indices;
    EXPECT_EQ(m.IndicesInRange(), c.inRange) << c.vertexCount << " vertices";
  }
}

}  // namespace
