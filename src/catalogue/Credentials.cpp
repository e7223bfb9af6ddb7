#include "catalogue/Credentials.h"

#include <nlohmann/json.hpp>

namespace sparescope::catalogue {

namespace {

std::string ValueText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // An array or object is no value: writing it out would walk a nesting the server chooses.
  if (it == object.end() || it->is_null() || it->is_structured()) {
    return "";
  }
  return it->is_string() ? it->get<std::string>()
                         : it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void Credentials::FromJSON(const nlohmann::json& object) {
  if (!object.is_object()) {
    *this = Credentials{};
    return;
  }
  company = ValueText(object, "Company");
  user = ValueText(object, "User");
  password = ValueText(object, "Password");
  isAdmin = ValueText(object, "isAdmin") == "1";
}

}  // namespace sparescope::catalogue
