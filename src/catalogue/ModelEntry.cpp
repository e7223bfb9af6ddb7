/*
 * Turns one JSON object of the catalogue into the text fields of an entry. Both FromJSON forms end
 * in the same field-by-field copy through ValueText, and the login held in GLB then supplies
 * server and company, so it must be set beforehand.
 */
#include "catalogue/ModelEntry.h"

#include "core/GLB.h"

#include <nlohmann/json.hpp>

namespace sparescope::catalogue {

namespace {

// Strings come back without quotes, other scalars as their JSON text: 5 gives "5" and true gives
// "true".
std::optional<std::string> ValueText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // An array or object is no value: writing it out would walk a nesting the server chooses.
  if (it == object.end() || it->is_null() || it->is_structured()) {
    return std::nullopt;
  }
  if (it->is_string()) {
    return it->get<std::string>();
  }
  return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void ModelEntry::FromJSON(const nlohmann::json& object, bool onlineMode) {
  // A named object, because o may refer to it until the end of the method.
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& o = object.is_object() ? object : empty;
  description = ValueText(o, "description");
  image = ValueText(o, "image");
  path = ValueText(o, "path");
  order_script = ValueText(o, "order_script");
  order_mail = ValueText(o, "order_mail");
  canPurchase = ValueText(o, "canPurchase");
  requiresMailAddresses = ValueText(o, "requiresMailAddresses");
  version = ValueText(o, "version");
  toolkit = ValueText(o, "toolkit");
  projectName = ValueText(o, "projectName");
  category = ValueText(o, "category");
  company_id = ValueText(o, "company_id");
  node_id = ValueText(o, "node_id");
  parent_id = ValueText(o, "parent_id");
  node_type = ValueText(o, "node_type");
  isOnline = onlineMode;
  const bool flat = node_type.has_value() && *node_type == "flat";
  // Online "flat" entries take the key's value, or none if it is missing; all others get "0",
  // built here as one character '0'.
  admin = onlineMode && flat ? ValueText(o, "admin")
                             : std::optional<std::string>(std::in_place, 1, '0');
  server = core::GLB::loginData.server;
  company = core::GLB::loginData.company;
}

void ModelEntry::FromJSON(const std::string& jsonText, bool onlineMode) {
  // With exceptions off, malformed text parses to a discarded value, which is no object and so is
  // treated like an empty one.
  FromJSON(nlohmann::json::parse(jsonText, nullptr, false), onlineMode);
}

}  // namespace sparescope::catalogue
