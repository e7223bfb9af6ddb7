#pragma once
// The "Description" and "Order Number" properties of an element (or the model) of a structure
// description, as the viewer shows them: names and values unescaped a second time
// (GLB::UnescapeXml), since the files escape them twice.

#include <string>
#include <utility>

namespace pugi {
class xml_node;
}  // namespace pugi

namespace sparescope::core {

// {description, order number} of node's <Property> children; empty where a property is missing.
std::pair<std::string, std::string> DescriptionAndNumber(const pugi::xml_node& node);

}  // namespace sparescope::core
