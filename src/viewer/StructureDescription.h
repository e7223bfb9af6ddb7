#pragma once
// The structure description of the shown model (info.xml, or the text carried inside a model
// file of storage version "3"): the model, its elements, the sub-model folders for the model
// tree, and, once the model is built, each element's link to its scene node.
//
// Safe for untrusted input: texts above MAX_DESCRIPTION_BYTES are refused, the XML reader
// expands no external or custom entities, and the document is walked without recursion.
// A damaged description ends the read with a StructureError; what was read before stays.

#include "core/GLB.h"
#include "formats/MaterialInfo.h"
#include "platform/scene/Bounds.h"
#include "platform/scene/Node.h"
#include "viewer/CadChild.h"
#include "viewer/CadRoot.h"
#include "viewer/ElementInfo.h"
#include "viewer/ModelTree.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::viewer {

// A structure description that cannot be read; the message says what and where.
class StructureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StructureDescription {
 public:
  CadRoot cadRoot;
  // The elements in document order; element i has id i + 1.
  std::vector<CadChild> cadChildren;
  // Uniform scale of the model root; every read sets it back to 1.
  float model = 1.0f;
  // One line per sub-model folder of the top model: folder, tab, display name, "\r\n".
  std::string navTxt;
  bool hasNavigationData = false;
  // Rotation of the model's top-level nodes for the next build (from "RotateTo").
  glm::quat navigationRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // The model tree's items, rebuilt from navTxt after every complete read.
  std::vector<ModelTreeItem> treeItems;
  // Per element, after LinkElements: its scene side, none when its node is missing.
  std::vector<std::optional<ElementInfo>> elements;
  // Per element, after LinkElements: its node was found and initialised.
  std::vector<bool> listStates;

  // Reads a structure description. Empties UserDefinedProperties::items, cadRoot and
  // cadChildren and sets model to 1; with checkVersion (the top model is read) also empties
  // navTxt, and only then are "FoldersAndNames" entries read. hasBOM: txt still starts with a
  // byte-order mark, which is dropped. An empty txt logs "Missing XML file!" and stops. After a
  // complete read hasNavigationData is set and SetSuperData(navTxt) runs. Throws
  // StructureError for text that is not well-formed XML (nothing read), a missing required
  // attribute, a "RotateTo" number that does not parse, or a user-defined property named
  // twice in one element (the read stops there; what was read before stays).
  void LoadXML(std::string_view txt, bool hasBOM, bool checkVersion);
  // LoadXML that logs a failure as "LoadXML: " + its message; false on failure.
  bool ReadDescription(std::string_view txt, bool hasBOM, bool checkVersion);

  // Builds treeItems from text and refills core::GLB::folders with their paths, "/" first.
  void SetSuperData(std::string_view text);

  // The last six characters of "00000" + id: 1 gives "000001", 1234567 gives "234567".
  static std::string NameFromId(std::int64_t id);
  // NameFromId(id) + "/": the sub-folder holding element id's own model.
  static std::string PathFromId(std::int64_t id);

  // Makes elements[id] (0-based, below the size of elements) for node: its active renderers
  // with their material sets, made with greenish through the shared material cache.
  void InitializeElement(std::size_t id, platform::Node& node,
                         const formats::GreenishFunction& greenish);

  // After a build: sizes elements and listStates to cadChildren and links element i to the
  // direct child of root named NameFromId(i + 1): InitializeElement, listStates[i], its bounds
  // (world box of its drawn meshes), its world position and its explode vector from the centre
  // of modelBounds; its statistics come from the scene builder's entry of the same name (0
  // without one). An element without node keeps no ElementInfo and zero statistics. Then
  // cadRoot's totals are the builder's totals. root may be null (nothing built).
  void LinkElements(platform::Node* root, const platform::Bounds& modelBounds,
                    const formats::GreenishFunction& greenish);
  // Forgets every element's scene side (before the model is destroyed).
  void ClearElements();

  // Index of the first element whose node is node; -1 when none is.
  int FindElement(const platform::Node* node) const;

  // The list row's kind icon: (0 for an assembly, else 1) + (0 for a buy part, else 2).
  static int IconIndex(const CadChild& child);
  // Whether the element matches a successful model tree search: the lower-cased value of the
  // searched user-defined property, "Description" or "Order Number" contains search.value
  // lower-cased. False for a failed search, a missing property or another field.
  static bool SearchMark(const CadChild& child, const core::SearchData& search);

 private:
  void Read(std::string_view txt, bool checkVersion);
};

}  // namespace sparescope::viewer
