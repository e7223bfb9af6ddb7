#pragma once
// Writes a binary model buffer in the layout of one version (the layout ModelReader reads),
// for the authoring tool and for tests. What it writes reads back field by field as given:
// version 0 positions are stored converted so that reading restores them.

#include "formats/ByteWriter.h"
#include "formats/ModelRecords.h"

#include <cstdint>
#include <vector>

namespace sparescope::formats {

class ModelWriter {
 public:
  // Starts a buffer with the header "QVL" and the version.
  explicit ModelWriter(std::int32_t version);

  std::int32_t Version() const { return version; }

  // One record: the tag and its body. A mesh's arrays must match its counts and flags
  // (positions and the flagged arrays vertexCount long, 3 * triangleCount indices);
  // a mismatch is a programming error and asserts. The version 2 trailer (material name,
  // second colour, extra) is written only by a version 2 writer.
  void Write(const TransformRecord& record);
  void Write(const MeshRecord& record);
  void Write(const ReferenceRecord& record);
  // No text, or an empty one, is written as length 0 (and reads back as no text).
  void Write(const StructureRecord& record);
  void Write(const EndMarkRecord& record);
  void Write(const ModelRecord& record);
  // A zero byte where a tag would follow: the reader stops there.
  void WriteTerminator();

  size_t Size() const { return out.Size(); }
  // The buffer written so far; the writer is empty afterwards.
  std::vector<std::uint8_t> Take() { return out.Take(); }

 private:
  ByteWriter out;
  std::int32_t version;
};

}  // namespace sparescope::formats
