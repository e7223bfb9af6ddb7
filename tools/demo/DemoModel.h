#pragma once
// A generated model as plain data, and how it is written: the binary model, its structure
// description (info.xml), its documents description and its model folder. Everything here
// is deterministic: the same model gives the same bytes.

#include "demo/MeshPrimitives.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sparescope::tools {

// One mesh of a shape, with its colour (alpha below 1 is transparent).
struct ShapeMesh {
  glm::vec4 colour{1.0f};
  MeshData mesh;
};

// The geometry of a part in its own frame. Elements that show the same shape are written
// once and referenced after that.
struct Shape {
  std::vector<ShapeMesh> meshes;
  // Density in g/cm^3 for the weight; 0 for a bought part whose weight is given.
  double density = 7.85;

  // All meshes in one (for drawings and bounds).
  MeshData Combined() const;
};

struct Property {
  std::string name;
  std::string value;
};

struct Element {
  std::string displayName;
  bool assembly = false;
  bool buyPart = false;
  std::string description;
  std::string orderNumber;
  std::vector<Property> userDefined;
  size_t shape = 0;  // index into DemoModel::shapes
  glm::vec3 position{0.0f};
  glm::vec3 rotation{0.0f};  // degrees about x, y, z, as a transform record stores them
  // For an assembly stored as a model of its own: index into DemoModel::subModels, or -1.
  int subModel = -1;
  // A weight in grams to state instead of the one computed from the shape's volume.
  double weightOverride = 0.0;
};

// A drawing to make for the model: of the whole model (element -1) or of one element.
struct Drawing {
  int element = -1;
};

struct DemoModel {
  std::string folder;    // model folder name (also the top of the catalogue entry)
  std::string rootName;  // name of the root node
  std::string displayName;
  std::string description;
  std::string orderNumber;
  std::vector<Property> userDefined;
  std::int32_t version = 1;     // binary model version; 3 carries info.xml inside
  std::string catalogueFolder;  // "A/B": where the model is listed
  std::vector<Shape> shapes;
  std::vector<Element> elements;
  std::vector<DemoModel> subModels;  // each element's sub-model lies in its six-digit folder
  std::vector<Drawing> drawings;     // 1 to 3 for a top model; none for sub-models

  // "000001" for element index 0.
  static std::string ElementName(size_t index);
  // Bounds of the element's shape as placed in the model.
  MeshData PlacedMesh(size_t element) const;
  // Dimension text "L x W x H" (mm, whole numbers) of a mesh's bounds.
  static std::string DimensionText(const MeshData& mesh);
  // Weight of an element in grams.
  double ElementWeight(size_t element) const;
  double TotalWeight() const;

  // The model buffer: root, one transform per element, below it one transform and one mesh
  // per shape mesh, or a reference to the first element with the same shape.
  std::vector<std::uint8_t> ModelBuffer() const;
  // The structure description. topModel: with the sub-model folders for navigation.
  std::string InfoXml(bool topModel) const;
  // The documents description for the model's drawings.
  std::string DocumentsXml() const;
  // "<order number>.pdf" of a drawing.
  std::string DrawingFile(const Drawing& drawing) const;
  // Every folder below the data folder holding a model, "/" first ("/000003/", ...).
  std::vector<std::string> DataFolders() const;
};

// A weight in grams as text with its unit: "850 g", "12.4 kg".
std::pair<std::string, std::string> WeightText(double grams);

}  // namespace sparescope::tools
