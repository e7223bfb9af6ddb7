/*
 * Scans the direct Property children of a node in one pass and picks two of them by unescaped
 * display name; when a name occurs twice, the later value replaces the earlier one.
 */
#include "core/DescriptionProperties.h"

#include "core/GLB.h"

#include <pugixml.hpp>

namespace sparescope::core {

std::pair<std::string, std::string> DescriptionAndNumber(const pugi::xml_node& node) {
  std::string description;
  std::string number;
  for (const pugi::xml_node& p : node.children("Property")) {
    const std::string name = GLB::UnescapeXml(p.attribute("DisplayName").value());
    if (name == "Description") {
      description = GLB::UnescapeXml(p.attribute("Value").value());
    } else if (name == "Order Number") {
      number = GLB::UnescapeXml(p.attribute("Value").value());
    }
  }
  return {description, number};
}

}  // namespace sparescope::core
