#pragma once
// Mesh statistics of one model element, kept by the scene builder per element name.

#include <cstdint>

namespace sparescope::formats {

struct ChildInfo {
  // Over the meshes whose node is a direct child of the element.
  std::int32_t vertexCount = 0;
  std::int32_t triangleCount = 0;
  std::int32_t meshCount = 0;
  // The entry also describes at least one element built by a reference record.
  bool isReference = false;

  bool operator==(const ChildInfo&) const = default;
};

}  // namespace sparescope::formats
