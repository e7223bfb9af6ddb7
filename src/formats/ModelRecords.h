#pragma once
// The records of a binary model buffer as plain data: what ModelReader delivers and
// ModelWriter writes. Names and fields follow the byte layout; positions are in the reader's
// convention (version 0 files are converted on reading and back on writing).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sparescope::formats {

// Record tags.
inline constexpr char TAG_TRANSFORM = 't';
inline constexpr char TAG_MESH = 'm';
inline constexpr char TAG_REFERENCE = 'r';
inline constexpr char TAG_STRUCTURE = 'x';
inline constexpr char TAG_END_MARK = 'd';

// Mesh flag bits: which vertex arrays follow the positions.
inline constexpr std::int32_t MESH_NORMALS = 2;
inline constexpr std::int32_t MESH_TANGENTS = 4;
inline constexpr std::int32_t MESH_UV = 8;

// "t": one scene node.
struct TransformRecord {
  std::string parentName;  // empty for a node without parent
  std::string name;
  glm::vec3 position{0.0f};
  glm::vec4 rotation{0.0f};  // angles in degrees about x, y, z; w is stored and not used
  glm::vec3 scale{1.0f};

  bool operator==(const TransformRecord&) const = default;
};

// "m": a mesh with one colour, for the node of the latest transform record.
struct MeshRecord {
  std::int32_t vertexCount = 0;
  std::int32_t triangleCount = 0;
  std::int32_t flags = 0;
  std::vector<glm::vec3> positions;    // vertexCount
  std::vector<glm::vec3> normals;      // vertexCount when flags & MESH_NORMALS, else empty
  std::vector<glm::vec4> tangents;     // vertexCount when flags & MESH_TANGENTS, else empty
  std::vector<glm::vec2> uv;           // vertexCount when flags & MESH_UV, else empty
  std::vector<std::uint32_t> indices;  // 3 * triangleCount, 0-based
  std::string materialName;            // version 2 only
  glm::vec4 colour{1.0f};              // rgba; alpha below 1 is transparent
  glm::vec4 secondColour{0.0f};        // version 2 only
  float extra = 0.0f;                  // version 2 only

  // True when every index lies below vertexCount. The format does not promise it; a mesh
  // for which this is false must not be handed to a renderer.
  bool IndicesInRange() const;

  bool operator==(const MeshRecord&) const = default;
};

// "r": the current node reuses the meshes of an element of the model's root.
struct ReferenceRecord {
  std::string rootName;
  std::string elementName;

  bool operator==(const ReferenceRecord&) const = default;
};

// "x": the model's structure description. A stored length of 0 or less carries no text
// (std::nullopt) and changes nothing.
struct StructureRecord {
  std::optional<std::string> text;

  bool operator==(const StructureRecord&) const = default;
};

// "d": a mark without body.
struct EndMarkRecord {
  bool operator==(const EndMarkRecord&) const = default;
};

using ModelRecord =
    std::variant<TransformRecord, MeshRecord, ReferenceRecord, StructureRecord, EndMarkRecord>;

// The tag a record is written with.
char TagOf(const ModelRecord& record);

}  // namespace sparescope::formats
