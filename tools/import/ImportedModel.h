#pragma once
// What a CAD or mesh reader hands to the model folder writer: the occurrence tree of the file
// in tree order, and the geometry that occurrences share. Everything is already in the
// viewer's frame (left-handed, Y up) and in millimetres; AxisConversion does that for the
// readers.

#include "platform/scene/Mesh.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace sparescope::tools {

// One mesh of a shape with its colour (alpha below 1 is transparent).
struct ImportedMesh {
  glm::vec4 colour{0.75f, 0.75f, 0.78f, 1.0f};
  platform::Mesh mesh;
};

// The geometry of a part in the part's own frame; written once, then referenced.
struct ImportedShape {
  std::vector<ImportedMesh> meshes;
};

struct ImportedProperty {
  std::string name;
  std::string value;
  std::string units;
};

// One occurrence of the file's tree (an assembly or a part instance).
struct ImportedNode {
  std::string displayName;  // the instance name, else the product name
  std::string productName;  // the product (part or assembly) it is an instance of
  bool assembly = false;
  int parent = -1;          // index of the parent occurrence; -1 for the top level
  glm::dmat4 local{1.0};    // placement in the parent's frame
  int shape = -1;           // index into ImportedModel::shapes; -1: no geometry of its own
  std::string orderNumber;  // part number, when the file names one
  double massGrams = 0.0;   // 0: unknown
  std::vector<ImportedProperty> userDefined;
};

struct ImportedModel {
  std::string name;                 // the model's name from the file; may be empty
  std::vector<ImportedNode> nodes;  // tree order: a parent before its children, depth first
  std::vector<ImportedShape> shapes;
};

// From a file's frame and unit to the viewer's: Y-up files are mirrored in Z, Z-up files
// have Y and Z swapped (both turn right-handed into left-handed), lengths are scaled to
// millimetres. Mirroring reverses the triangles' winding, so the front stays the front.
struct AxisConversion {
  bool zUp = false;
  double toMillimetres = 1.0;

  glm::vec3 Point(double x, double y, double z) const;
  glm::vec3 Normal(double x, double y, double z) const;
  // A placement M becomes C M C^-1, its translation scaled: still a proper rotation.
  glm::dmat4 Placement(const glm::dmat4& m) const;
};

}  // namespace sparescope::tools
