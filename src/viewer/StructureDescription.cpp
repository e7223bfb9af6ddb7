/*
 * Reads the structure XML into the root's data, the list of children and the navigation text,
 * builds the model tree from that text, and later ties the children to scene nodes. A load comes
 * first, since linking sizes its element list by the children read and pairs them by position. The
 * names of user-defined properties, the folder list and the mesh statistics are shared outside the
 * object, so loading a second description replaces the first one's names and folders. Malformed
 * input throws inside the read, and ReadDescription turns that into a logged false.
 */
#include "viewer/StructureDescription.h"

#include "core/UserDefinedProperties.h"
#include "formats/QVLT_bin.h"
#include "platform/log/Assert.h"
#include "platform/log/Log.h"
#include "platform/text/TextCase.h"
#include "viewer/XmlText.h"

#include <pugixml.hpp>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace sparescope::viewer {

namespace {

using core::GLB;
using core::UserDefinedProperties;

std::string Where(const pugi::xml_node& element) {
  return "<" + std::string(element.name()) + "> at offset " +
         std::to_string(element.offset_debug());
}

// The attribute's text; a missing attribute ends the read.
std::string Required(const pugi::xml_node& element, const char* name) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) {
    throw StructureError("info.xml: missing attribute \"" + std::string(name) + "\" of " +
                         Where(element));
  }
  return attribute.value();
}

// The value has already had its entities resolved by pugixml's default parsing when it goes
// through UnescapeXml.
std::string RequiredUnescaped(const pugi::xml_node& element, const char* name) {
  return GLB::UnescapeXml(Required(element, name));
}

// A missing attribute reads as an empty string, so callers cannot tell it from an empty one.
std::string Optional(const pugi::xml_node& element, const char* name) {
  return element.attribute(name).value();
}

// A decimal number as people write it: surrounding blanks, a leading "+", and a decimal comma
// in place of the point are accepted, whatever the process locale.
float Number(const pugi::xml_node& element, const char* name) {
  const std::string text = Required(element, name);
  std::string s = text;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) {
    s.pop_back();
  }
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) {
    ++start;
  }
  s.erase(0, start);
  // std::from_chars does not accept a leading plus sign.
  if (!s.empty() && s[0] == '+') {
    s.erase(0, 1);
  }
  // A comma counts as the decimal sign only when there is no point: "1,5" becomes 1.5, while
  // "1,234.5" keeps its comma and is refused below.
  if (s.find('.') == std::string::npos) {
    std::replace(s.begin(), s.end(), ',', '.');
  }
  float value = 0.0f;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text has to be used up, so "12mm" is refused. The finite check is needed because
  // from_chars also accepts "inf" and "nan".
  if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    throw StructureError("info.xml: \"" + text + "\" is not a number (attribute \"" +
                         std::string(name) + "\" of " + Where(element) + ")");
  }
  return value;
}

// ez degrees about Z first, then ex about X, then ey about Y.
glm::quat EulerRotation(float ex, float ey, float ez) {
  const glm::quat ry = glm::angleAxis(glm::radians(ey), glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::quat rx = glm::angleAxis(glm::radians(ex), glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::quat rz = glm::angleAxis(glm::radians(ez), glm::vec3(0.0f, 0.0f, 1.0f));
  // A quaternion product applies its rightmost factor first, so swapping the factors changes the
  // rotation.
  return ry * rx * rz;
}

struct PropertyValue {
  std::string name;
  std::string value;
  std::string units;
};

// A "Property" with both name and value, or none.
std::optional<PropertyValue> ReadProperty(const pugi::xml_node& element) {
  // Both attributes must be present or the read ends with an error; present but empty ones merely
  // give no property.
  PropertyValue p{RequiredUnescaped(element, "DisplayName"), RequiredUnescaped(element, "Value"),
                  Optional(element, "Units")};
  if (p.name.empty() || p.value.empty()) {
    return std::nullopt;
  }
  return p;
}

// Collects the values of one element in userDefined and adds each new name to the shared list,
// which keeps the names of the root and all children once each, in order of first appearance.
void ReadUdps(const pugi::xml_node& udps, UserDefinedValues& userDefined) {
  for (const pugi::xml_node& udp : udps.children("UDP")) {
    const std::string name = RequiredUnescaped(udp, "DisplayName");
    std::string value = RequiredUnescaped(udp, "Value");
    // An unnamed entry is dropped, but one with a name and an empty value is kept.
    if (name.empty()) {
      continue;
    }
    auto& items = UserDefinedProperties::items;
    if (std::find(items.begin(), items.end(), name) == items.end()) {
      items.push_back(name);
    }
    // emplace does not overwrite, so a second value for the same name is reported instead of
    // silently losing one of the two. The same name in different children is fine, as each has its
    // own map.
    if (!userDefined.emplace(name, std::move(value)).second) {
      throw StructureError("info.xml: user-defined property \"" + name + "\" repeated in " +
                           Where(udps.parent()));
    }
  }
}

// Brings a 64-bit total into the 32-bit range by stopping at its ends; a plain cast would wrap
// 3000000000 to a negative number.
std::int32_t Clamped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void StructureDescription::LoadXML(std::string_view txt, bool hasBOM, bool checkVersion) {
  UserDefinedProperties::items.clear();
  cadRoot = CadRoot{};
  cadChildren.clear();
  model = 1.0f;
  // Without checkVersion the navigation text of an earlier load stays, and the tree is built from
  // it again below.
  if (checkVersion) {
    navTxt.clear();
  }
  if (txt.empty()) {
    platform::Log::Warning("Missing XML file!");
    return;
  }
  if (hasBOM) {
    txt = DropFirstCharacter(txt);
  }
  // This has to come before the next two lines, since it is what fills navTxt.
  Read(txt, checkVersion);
  hasNavigationData = !navTxt.empty();
  SetSuperData(navTxt);
}

void StructureDescription::Read(std::string_view txt, bool checkVersion) {
  // Checked before parsing, so an oversized text costs no memory for a document.
  if (txt.size() > MAX_DESCRIPTION_BYTES) {
    throw StructureError("info.xml: " + std::to_string(txt.size()) + " bytes, more than the " +
                         std::to_string(MAX_DESCRIPTION_BYTES) + " allowed");
  }
  pugi::xml_document document;
  // load_buffer works on its own copy, so the caller's text is left unchanged.
  const pugi::xml_parse_result parsed =
      document.load_buffer(txt.data(), txt.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    throw StructureError("info.xml is not well-formed: " + std::string(parsed.description()) +
                         " at offset " + std::to_string(parsed.offset));
  }
  const pugi::xml_node root = document.document_element();
  if (!root) {
    return;
  }
  cadRoot.displayName = RequiredUnescaped(root, "DisplayName");
  cadRoot.isBuyPart = Optional(root, "IsBuyPart");
  cadRoot.dataType = Optional(root, "DataType");

  for (const pugi::xml_node& element : root.children()) {
    // Text between the elements is also a child node and has to be passed over.
    if (element.type() != pugi::node_element) {
      continue;
    }
    const std::string_view name = element.name();
    if (name == "Property") {
      const auto p = ReadProperty(element);
      if (!p) {
        continue;
      }
      if (p->name == "Description") {
        cadRoot.description = p->value;
      } else if (p->name == "Order Number") {
        cadRoot.orderNumber = p->value;
      } else if (p->name == "Dimension") {
        cadRoot.dimension = p->value;
        cadRoot.dimensionFormated = p->value;
        // Without units in the file the unit field keeps the value it had, here and for the
        // weight.
        if (!p->units.empty()) {
          cadRoot.dimensionUnit = p->units;
        }
      } else if (p->name == "Weight") {
        cadRoot.weight = p->value;
        cadRoot.weightFormated = p->value;
        if (!p->units.empty()) {
          cadRoot.weightUnit = p->units;
        }
      }
    } else if (name == "RotateTo") {
      const float x = Number(element, "X");
      const float y = Number(element, "Y");
      const float z = Number(element, "Z");
      // The file's Y and Z change places and all three angles change sign. X = 10, Y = 20, Z = 30
      // turns by -20 degrees about Z, then -10 about X, then -30 about Y.
      navigationRotation = EulerRotation(-x, -z, -y);
    } else if (name == "Occurrence") {
      CadChild child;
      child.displayName = RequiredUnescaped(element, "DisplayName");
      child.dataType = RequiredUnescaped(element, "DataType");
      child.isBuyPart = Required(element, "IsBuyPart");
      // A child without a name gets its zero-based position and data type: the third one, of type
      // "PRT", becomes "#2 PRT". The size is the right number because the child is added only
      // further down.
      if (child.displayName.empty()) {
        // Appended piece by piece: GCC 12 reports a false -Wrestrict for "#" + std::string.
        child.displayName = "#";
        child.displayName += std::to_string(cadChildren.size());
        child.displayName += ' ';
        child.displayName += child.dataType;
      }
      child.guid = Optional(element, "GUID");
      for (const pugi::xml_node& inner : element.children()) {
        const std::string_view innerName = inner.name();
        if (inner.type() != pugi::node_element) {
          continue;
        }
        if (innerName == "Property") {
          const auto p = ReadProperty(inner);
          if (!p) {
            continue;
          }
          if (p->name == "Description") {
            child.description = p->value;
          } else if (p->name == "Order Number") {
            child.orderNumber = p->value;
          } else if (p->name == "Dimension") {
            child.dimension = p->value;
            if (!p->units.empty()) {
              child.dimensionUnit = p->units;
            }
          } else if (p->name == "Weight") {
            child.weight = p->value;
            if (!p->units.empty()) {
              child.weightUnit = p->units;
            }
          }
        } else if (innerName == "UDPs") {
          ReadUdps(inner, child.userDefined);
        }
      }
      cadChildren.push_back(std::move(child));
    } else if (name == "FoldersAndNames") {
      // navTxt was not cleared in this case, so appending here would list the folders a second
      // time.
      if (!checkVersion) {
        continue;
      }
      const std::string displayName = RequiredUnescaped(element, "DisplayName");
      std::string folder = Required(element, "Folder");
      // The tree code splits folders at "/" alone, so backslashes are turned first. Folder "\a\b"
      // with the name "Pump" gives "/a/b", a tab, "Pump" and the line end.
      std::replace(folder.begin(), folder.end(), '\\', '/');
      if (!displayName.empty() && !folder.empty()) {
        navTxt += folder + "\t" + displayName + "\r\n";
      }
    } else if (name == "UDPs") {
      ReadUdps(element, cadRoot.userDefined);
    }
  }
}

// For callers that want no exceptions. After false, the object still holds whatever was read
// before the error, as the fields are filled in place.
bool StructureDescription::ReadDescription(std::string_view txt, bool hasBOM, bool checkVersion) {
  try {
    LoadXML(txt, hasBOM, checkVersion);
    return true;
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("LoadXML: ") + e.what());
    return false;
  }
}

// Both lists have the same order, so an index into GLB::folders is also the index of its tree
// item.
void StructureDescription::SetSuperData(std::string_view text) {
  treeItems = BuildModelTreeItems(text);
  GLB::folders = ItemPaths(treeItems);
}

std::string StructureDescription::NameFromId(std::int64_t id) {
  // Five zeros and at least one digit make sure there are six characters to take. Id 7 gives
  // "000007" and 1234 gives "001234"; ids from 0 to 999999 keep all their digits.
  const std::string text = "00000" + std::to_string(id);
  return text.substr(text.size() - 6);
}

std::string StructureDescription::PathFromId(std::int64_t id) {
  return NameFromId(id) + "/";
}

// Records the node and, when it is active, the renderers and materials below it. The elements must
// already be sized, as LinkElements does. The node and renderer pointers are not owned, so the
// scene has to outlive the entry or ClearElements be called first.
void StructureDescription::InitializeElement(std::size_t id, platform::Node& node,
                                             const formats::GreenishFunction& greenish) {
  SPARESCOPE_ASSERT(id < elements.size(),
                    "StructureDescription::InitializeElement(): id beyond the elements");
  ElementInfo info;
  info.node = &node;
  info.nodeId = node.Id();
  if (node.ActiveInHierarchy()) {
    // Pre-order without recursion: a model file can nest nodes arbitrarily deep.
    std::vector<platform::Node*> pending{&node};
    while (!pending.empty()) {
      platform::Node* current = pending.back();
      pending.pop_back();
      // A renderer without a material is left out, which keeps materials[i] belonging to
      // renderers[i].
      if (platform::MeshRenderer* renderer = current->GetRenderer();
          renderer && renderer->material) {
        info.materials.push_back(formats::MakeMaterialInfo(*renderer->material, greenish));
        info.renderers.push_back(renderer);
      }
      const auto& children = current->Children();
      // Pushed in reverse because the stack gives back the last one first; this way children are
      // visited in their own order. ActiveSelf is enough here, since the start is active in the
      // hierarchy and each inactive child is skipped with all that lies below it.
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->ActiveSelf()) {
          pending.push_back(*child);
        }
      }
    }
  }
  elements[id] = std::move(info);
}

// Pairs child i with the direct child of root whose name is the six-digit form of i + 1, so the
// order of the children read from the XML decides which node each one gets.
void StructureDescription::LinkElements(platform::Node* root, const platform::Bounds& modelBounds,
                                        const formats::GreenishFunction& greenish) {
  const std::size_t count = cadChildren.size();
  elements.assign(count, std::nullopt);
  listStates.assign(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    CadChild& child = cadChildren[i];
    // Zeroed first so that a child without a node or statistics does not keep the counts of an
    // earlier link.
    child.drawCalls = child.verts = child.tris = 0;
    const std::string name = NameFromId(static_cast<std::int64_t>(i) + 1);
    platform::Node* node = nullptr;
    if (root) {
      for (platform::Node* candidate : root->Children()) {
        if (candidate->Name() == name) {
          node = candidate;
          break;
        }
      }
    }
    // The element stays empty and its list state false, but it keeps its place so that indexes
    // still match cadChildren. A null root leaves all of them like this.
    if (!node) {
      continue;
    }
    // Must come before the lines below: it fills the optional that is dereferenced next, and it
    // replaces the whole entry, so bounds set earlier would be lost.
    InitializeElement(i, *node, greenish);
    listStates[i] = true;
    ElementInfo& info = *elements[i];
    info.bounds = node->WorldRendererBounds();
    info.originalPosition = node->WorldPosition();
    // Points from the model's centre to the part's: a part centred at x = 5 in a model centred at
    // x = 2 gets 3 along x.
    info.explode = info.bounds.Center() - modelBounds.Center();
    const auto stats = formats::QVLT_bin::statistics.find(name);
    if (stats != formats::QVLT_bin::statistics.end() && stats->second) {
      child.drawCalls = stats->second->meshCount;
      child.tris = stats->second->triangleCount;
      child.verts = stats->second->vertexCount;
    }
  }
  // These are the totals of the whole file, not sums over the children linked above.
  cadRoot.drawCalls = Clamped(formats::QVLT_bin::totalMeshes);
  cadRoot.verts = Clamped(formats::QVLT_bin::totalVerts);
  cadRoot.tris = Clamped(formats::QVLT_bin::totalTris);
}

void StructureDescription::ClearElements() {
  elements.clear();
  listStates.clear();
}

// Matches the linked node itself and not nodes below it, so a hit on a descendant has to be traced
// up to the part first. Empty entries are skipped, and -1 means no match.
int StructureDescription::FindElement(const platform::Node* node) const {
  if (!node) {
    return -1;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i] && elements[i]->node == node) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Two independent choices make four indexes: 0 for a bought assembly, 1 for another bought child,
// 2 for an assembly that is not bought and 3 for the rest.
int StructureDescription::IconIndex(const CadChild& child) {
  return (child.IsAssembly() ? 0 : 1) + (child.IsBuyPart() ? 0 : 2);
}

// Tells whether a child matches the search. A user-defined field is looked up in the child's own
// map, and a child without it does not match; otherwise the two field names below are the ones
// that can be searched.
bool StructureDescription::SearchMark(const CadChild& child, const core::SearchData& search) {
  if (!search.success) {
    return false;
  }
  const std::string* value = nullptr;
  if (search.udpSearch) {
    const auto found = child.userDefined.find(search.field);
    if (found == child.userDefined.end()) {
      return false;
    }
    value = &found->second;
  } else if (search.field == "Description") {
    value = &child.description;
  } else if (search.field == "Order Number") {
    value = &child.orderNumber;
  } else {
    return false;
  }
  // Both sides go through LowerText and the match may lie anywhere in the text, so "PUM" finds
  // "Water pump".
  return platform::LowerText(*value).find(platform::LowerText(search.value)) != std::string::npos;
}

}  // namespace sparescope::viewer
