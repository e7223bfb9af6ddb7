/*
 * Decodes a model buffer into typed records through one ByteReader whose position all methods
 * share. The constructor consumes the header, and the version it finds later decides how mesh
 * positions and the mesh trailer are read. Next() consumes a tag, hands the body to the matching
 * Read method and turns a FormatError into a stored stop reason. Callers that use ReadTag() and
 * the Read methods directly get the exceptions themselves, and the stop reason stays untouched.
 */
#include "formats/ModelReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace sparescope::formats {

namespace {

constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

static_assert(sizeof(glm::vec2) == 8 && sizeof(glm::vec3) == 12 && sizeof(glm::vec4) == 16,
              "vertex arrays are copied as packed floats");
static_assert(std::is_trivially_copyable_v<glm::vec3> && std::is_trivially_copyable_v<glm::vec4>);
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// count items of Components floats (or 32-bit integers) each. On little-endian hosts the file
// layout is the memory layout, so the bytes are copied in one go.
template <typename T>
void ReadArray(ByteReader& reader, std::vector<T>& out, std::int32_t count) {
  // Comes before the resize, so that a count the remaining bytes cannot hold is refused before
  // memory is taken for it.
  reader.NeedItems(count, sizeof(T));
  const size_t n = static_cast<size_t>(count);
  const std::span<const std::uint8_t> bytes = reader.ReadBytes(n * sizeof(T));
  out.resize(n);
  if constexpr (LITTLE_ENDIAN_HOST) {
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (n > 0) {
      std::memcpy(out.data(), bytes.data(), bytes.size());
    }
  } else {
    ByteReader items(bytes);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    // Works in 4-byte steps because the element types consist of 32-bit components only; a vec3
    // takes three rounds.
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const auto word = static_cast<std::uint32_t>(items.ReadInt32());
      std::memcpy(target + i, &word, 4);
    }
  }
}

glm::vec4 ReadVec4(ByteReader& reader) {
  glm::vec4 v;
  v.x = reader.ReadFloat();
  v.y = reader.ReadFloat();
  v.z = reader.ReadFloat();
  v.w = reader.ReadFloat();
  return v;
}

glm::vec3 ReadVec3(ByteReader& reader) {
  glm::vec3 v;
  v.x = reader.ReadFloat();
  v.y = reader.ReadFloat();
  v.z = reader.ReadFloat();
  return v;
}

}  // namespace

bool MeshRecord::IndicesInRange() const {
  // Without vertices only an empty index list is valid. Returning here also keeps a negative count
  // from becoming a huge unsigned limit below.
  if (vertexCount <= 0) {
    return indices.empty();
  }
  const auto limit = static_cast<std::uint32_t>(vertexCount);
  std::uint32_t highest = 0;
  for (const std::uint32_t i : indices) {
    highest = std::max(highest, i);
  }
  return indices.empty() || highest < limit;
}

char TagOf(const ModelRecord& record) {
  // Indexed by the variant's position, so the order must match the alternatives of ModelRecord:
  // MeshRecord is alternative 1 and yields 'm'. A new alternative needs its tag at the same place.
  static constexpr char TAGS[] = {TAG_TRANSFORM, TAG_MESH, TAG_REFERENCE, TAG_STRUCTURE,
                                  TAG_END_MARK};
  return TAGS[record.index()];
}

std::string ReadStop::Describe() const {
  switch (reason) {
    case ReadStopReason::Reading:
      return "Reading";
    case ReadStopReason::EndOfData:
      return "End of data at offset " + std::to_string(offset);
    case ReadStopReason::Terminator:
      return "Zero terminator at offset " + std::to_string(offset);
    case ReadStopReason::UnknownTag:
      return std::string("Unexpected tag: ") + tag;
    case ReadStopReason::BadRecord:
      return std::string("Bad record '") + tag + "': " + message;
  }
  return {};
}

ModelReader::ModelReader(std::span<const std::uint8_t> buffer, IndexCheck indexCheck,
                         std::uint64_t maxBytes)
    : reader(buffer), indexCheck(indexCheck) {
  if (buffer.size() > maxBytes) {
    throw FormatError("model buffer of " + std::to_string(buffer.size()) +
                      " bytes is larger than the limit of " + std::to_string(maxBytes) + " bytes");
  }
  if (buffer.size() < 7) {
    throw FormatError("model buffer of " + std::to_string(buffer.size()) +
                      " bytes is shorter than its 7-byte header");
  }
  for (char& c : magic) {
    c = static_cast<char>(reader.ReadByte());
  }
  version = reader.ReadInt32();
}

std::optional<ModelRecord> ModelReader::Next() {
  if (Stopped()) {
    return std::nullopt;
  }
  if (reader.AtEnd()) {
    stop = {ReadStopReason::EndOfData, 0, {}, reader.Offset()};
    return std::nullopt;
  }
  const char tag = static_cast<char>(reader.Peek());
  // Only peeked at, so a terminator stays unconsumed and the stop offset points at it.
  if (tag == 0) {
    stop = {ReadStopReason::Terminator, 0, {}, reader.Offset()};
    return std::nullopt;
  }
  // The Read methods expect the tag to be gone. For an unknown tag the stop offset is therefore
  // one past the tag.
  reader.ReadByte();
  try {
    switch (tag) {
      case TAG_TRANSFORM:
        return ReadTransform();
      case TAG_MESH:
        return ReadMesh();
      case TAG_REFERENCE:
        return ReadReference();
      case TAG_STRUCTURE:
        return ReadStructure();
      case TAG_END_MARK:
        return EndMarkRecord{};
      default:
        stop = {ReadStopReason::UnknownTag, tag, {}, reader.Offset()};
        return std::nullopt;
    }
  } catch (const FormatError& e) {
    // The offset is where the failing read left the reader, not where the record began. A mesh
    // whose tag is at offset 7 and which is refused for its size stops at 20: one tag byte and
    // three 4-byte fields further.
    stop = {ReadStopReason::BadRecord, tag, e.what(), reader.Offset()};
  } catch (const std::bad_alloc&) {
    stop = {ReadStopReason::BadRecord, tag, "out of memory", reader.Offset()};
  }
  return std::nullopt;
}

char ModelReader::ReadTag() {
  if (reader.AtEnd() || reader.Peek() == 0) {
    return 0;
  }
  return static_cast<char>(reader.ReadByte());
}

TransformRecord ModelReader::ReadTransform() {
  TransformRecord t;
  t.parentName = reader.ReadString();
  t.name = reader.ReadString();
  t.position = ReadVec3(reader);
  t.rotation = ReadVec4(reader);
  t.scale = ReadVec3(reader);
  return t;
}

MeshRecord ModelReader::ReadMesh() {
  MeshRecord m;
  m.vertexCount = reader.ReadInt32();
  m.triangleCount = reader.ReadInt32();
  m.flags = reader.ReadInt32();
  // Must precede the unsigned casts below, where -1 would turn into an enormous count.
  if (m.vertexCount < 0 || m.triangleCount < 0) {
    throw FormatError("negative count in mesh: " + std::to_string(m.vertexCount) + " vertices, " +
                      std::to_string(m.triangleCount) + " triangles");
  }
  // The whole body is checked first, so a huge count in a short buffer allocates nothing.
  const std::uint64_t perVertex = 12 + ((m.flags & MESH_NORMALS) ? 12 : 0) +
                                  ((m.flags & MESH_TANGENTS) ? 16 : 0) +
                                  ((m.flags & MESH_UV) ? 8 : 0);
  // Version 2 counts the name's 4-byte length, two colours and a float, 40 bytes in all. The
  // characters of the name are not included, so for that version the sum is a lower bound and
  // ReadString can still fail.
  const std::uint64_t trailer = version == 2 ? 4 + 16 + 16 + 4 : 16;
  // Four vertices with normals and two triangles in a version 1 file need 4 * 24 + 2 * 12 + 16 =
  // 136 bytes.
  const std::uint64_t needed = static_cast<std::uint64_t>(m.vertexCount) * perVertex +
                               static_cast<std::uint64_t>(m.triangleCount) * 12 + trailer;
  if (needed > reader.Remaining()) {
    throw FormatError("mesh of " + std::to_string(m.vertexCount) + " vertices and " +
                      std::to_string(m.triangleCount) + " triangles needs " +
                      std::to_string(needed) + " bytes, " + std::to_string(reader.Remaining()) +
                      " remain at offset " + std::to_string(reader.Offset()));
  }

  ReadArray(reader, m.positions, m.vertexCount);
  if (version == 0) {
    for (glm::vec3& p : m.positions) {
      // A stored (1, 2, 3) becomes (-1, 3, 2). The mapping is a rotation, so the triangle winding
      // is unchanged.
      p = glm::vec3(-p.x, p.z, p.y);
    }
  }
  if (m.flags & MESH_NORMALS) {
    ReadArray(reader, m.normals, m.vertexCount);
  }
  if (m.flags & MESH_TANGENTS) {
    ReadArray(reader, m.tangents, m.vertexCount);
  }
  if (m.flags & MESH_UV) {
    ReadArray(reader, m.uv, m.vertexCount);
  }
  // 3t fits in 64 bits; the item count is checked against the bytes before it is narrowed.
  const std::int64_t indexCount = std::int64_t{m.triangleCount} * 3;
  reader.NeedItems(indexCount, 4);
  // The largest count that passes is 715827882 triangles, which gives 2147483646 indices.
  if (indexCount > std::numeric_limits<std::int32_t>::max()) {
    throw FormatError("mesh of " + std::to_string(m.triangleCount) + " triangles is too large");
  }
  ReadArray(reader, m.indices, static_cast<std::int32_t>(indexCount));
  if (indexCheck == IndexCheck::Reject && !m.IndicesInRange()) {
    throw FormatError("mesh index not below the vertex count " + std::to_string(m.vertexCount) +
                      " before offset " + std::to_string(reader.Offset()));
  }

  // Versions other than 2 carry the one colour only, and the remaining fields keep their defaults.
  if (version == 2) {
    m.materialName = reader.ReadString();
    m.colour = ReadVec4(reader);
    m.secondColour = ReadVec4(reader);
    m.extra = reader.ReadFloat();
  } else {
    m.colour = ReadVec4(reader);
  }
  return m;
}

ReferenceRecord ModelReader::ReadReference() {
  ReferenceRecord r;
  r.rootName = reader.ReadString();
  r.elementName = reader.ReadString();
  return r;
}

StructureRecord ModelReader::ReadStructure() {
  const std::int32_t length = reader.ReadInt32();
  // Only the four length bytes have been consumed at this point, so the next tag follows directly.
  if (length <= 0) {
    return {};
  }
  const auto bytes = reader.ReadBytes(static_cast<size_t>(length));
  return StructureRecord{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
}

}  // namespace sparescope::formats
