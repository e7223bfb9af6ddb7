#pragma once
// The model as a whole, as its structure description describes it, with the totals of the
// built model.

#include "viewer/UserDefinedValues.h"

#include <cstdint>
#include <string>

namespace sparescope::viewer {

struct CadRoot {
  std::string displayName;
  std::string description;
  std::string dimension;
  std::string dimensionFormated;
  std::string dimensionUnit = "mm";
  std::string weight;
  std::string weightFormated;
  std::string weightUnit = "g";
  // Meshes, vertices and triangles of the whole built model.
  std::int32_t drawCalls = 0;
  std::int32_t verts = 0;
  std::int32_t tris = 0;
  // A document belongs to the model's order number.
  bool hasDocuments = false;
  std::string dataType;
  std::string isBuyPart;
  std::string orderNumber;
  UserDefinedValues userDefined;
};

}  // namespace sparescope::viewer
