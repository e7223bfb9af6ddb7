/*
 * Serialises records into one growing byte buffer, in the field order that ModelReader expects.
 * The constructor writes the header, the Write overloads append a tag and its body, and Take()
 * hands the bytes over. Because the header is written only on construction, a further buffer needs
 * a new writer. The version given there also selects the position conversion and the mesh trailer.
 */
#include "formats/ModelWriter.h"

#include "platform/log/Assert.h"

#include <bit>
#include <cstring>
#include <span>
#include <string>

namespace sparescope::formats {

namespace {

void WriteVec3(ByteWriter& out, const glm::vec3& v) {
  out.WriteFloat(v.x);
  out.WriteFloat(v.y);
  out.WriteFloat(v.z);
}

void WriteVec4(ByteWriter& out, const glm::vec4& v) {
  out.WriteFloat(v.x);
  out.WriteFloat(v.y);
  out.WriteFloat(v.z);
  out.WriteFloat(v.w);
}

// T must consist of 32-bit components. The bytes go out in one block where memory order equals
// file order, otherwise word by word through WriteInt32.
template <typename T>
void WriteArray(ByteWriter& out, const std::vector<T>& items) {
  if constexpr (std::endian::native == std::endian::little) {
    out.WriteBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(items.data()), items.size() * sizeof(T)));
  } else {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(items.data());
    for (size_t i = 0; i < items.size() * sizeof(T); i += 4) {
      std::uint32_t word;
      std::memcpy(&word, bytes + i, 4);
      out.WriteInt32(static_cast<std::int32_t>(word));
    }
  }
}

}  // namespace

ModelWriter::ModelWriter(std::int32_t version) : version(version) {
  out.WriteByte('Q');
  out.WriteByte('V');
  out.WriteByte('L');
  out.WriteInt32(version);
}

void ModelWriter::Write(const TransformRecord& record) {
  out.WriteByte(TAG_TRANSFORM);
  out.WriteString(record.parentName);
  out.WriteString(record.name);
  WriteVec3(out, record.position);
  WriteVec4(out, record.rotation);
  WriteVec3(out, record.scale);
}

void ModelWriter::Write(const MeshRecord& record) {
  const auto n = static_cast<size_t>(record.vertexCount);
  SPARESCOPE_ASSERT(record.vertexCount >= 0 && record.triangleCount >= 0 &&
                        record.positions.size() == n &&
                        record.indices.size() == 3 * static_cast<size_t>(record.triangleCount),
                    "ModelWriter::Write(): mesh counts do not match its arrays");
  // The reader derives the arrays to expect from the flags alone, so an array without its bit, or
  // a bit without its array, would shift everything after it.
  SPARESCOPE_ASSERT(
      (record.flags & MESH_NORMALS ? record.normals.size() == n : record.normals.empty()) &&
          (record.flags & MESH_TANGENTS ? record.tangents.size() == n : record.tangents.empty()) &&
          (record.flags & MESH_UV ? record.uv.size() == n : record.uv.empty()),
      "ModelWriter::Write(): mesh flags do not match its vertex arrays");
  out.WriteByte(TAG_MESH);
  out.WriteInt32(record.vertexCount);
  out.WriteInt32(record.triangleCount);
  out.WriteInt32(record.flags);
  if (version == 0) {
    // The reader turns a stored (x, y, z) into (-x, z, y); store the inverse.
    for (const glm::vec3& p : record.positions) {
      // The mapping is its own inverse: (1, 2, 3) is stored as (-1, 3, 2), which the same formula
      // turns back into (1, 2, 3).
      WriteVec3(out, glm::vec3(-p.x, p.z, p.y));
    }
  } else {
    WriteArray(out, record.positions);
  }
  // Arrays whose flag is not set are empty, as asserted above, and add no bytes, so no test of the
  // flags is needed here.
  WriteArray(out, record.normals);
  WriteArray(out, record.tangents);
  WriteArray(out, record.uv);
  WriteArray(out, record.indices);
  if (version == 2) {
    out.WriteString(record.materialName);
    WriteVec4(out, record.colour);
    WriteVec4(out, record.secondColour);
    out.WriteFloat(record.extra);
  } else {
    WriteVec4(out, record.colour);
  }
}

void ModelWriter::Write(const ReferenceRecord& record) {
  out.WriteByte(TAG_REFERENCE);
  out.WriteString(record.rootName);
  out.WriteString(record.elementName);
}

void ModelWriter::Write(const StructureRecord& record) {
  out.WriteByte(TAG_STRUCTURE);
  out.WriteString(record.text.value_or(std::string()));
}

void ModelWriter::Write(const EndMarkRecord&) {
  out.WriteByte(TAG_END_MARK);
}

void ModelWriter::Write(const ModelRecord& record) {
  // Inside the lambda r has its concrete record type, so the exact overload wins over this one and
  // the call does not recurse.
  std::visit([this](const auto& r) { Write(r); }, record);
}

void ModelWriter::WriteTerminator() {
  out.WriteByte(0);
}

}  // namespace sparescope::formats
