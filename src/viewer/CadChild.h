#pragma once
// One element (assembly or part) of a model, as its structure description describes it.
// Element i of the list belongs to the scene node named NameFromId(i + 1) below the model root.

#include "viewer/UserDefinedValues.h"

#include <cstdint>
#include <string>

namespace sparescope::viewer {

struct CadChild {
  // "DisplayName", or "#" + index + " " + dataType when that is empty.
  std::string displayName;
  // "Assembly" marks an assembly; anything else counts as a part.
  std::string dataType;
  // "Yes" marks a part that can be ordered.
  std::string isBuyPart;
  std::string description;
  std::string orderNumber;
  std::string dimension;
  std::string dimensionUnit = "mm";
  std::string weight;
  std::string weightUnit = "g";
  // Meshes, vertices and triangles of the element, from the scene builder's statistics.
  std::int32_t drawCalls = 0;
  std::int32_t verts = 0;
  std::int32_t tris = 0;
  // A document belongs to the element's order number.
  bool hasDocuments = false;
  std::string guid;
  UserDefinedValues userDefined;

  bool IsAssembly() const { return dataType == "Assembly"; }
  bool IsBuyPart() const { return isBuyPart == "Yes"; }
};

}  // namespace sparescope::viewer
