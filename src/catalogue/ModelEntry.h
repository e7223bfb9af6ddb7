#pragma once
// One catalogue entry: a model (or, online, a folder) from the catalogue server, from menu.xml
// or downloaded into the offline folder.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sparescope::platform {
class UiTexture;
}

namespace sparescope::catalogue {

using Texture = std::shared_ptr<platform::UiTexture>;

struct ModelEntry {
  // An absent value (no key in the answer, no attribute in the file) is std::nullopt; it is
  // written back as "".
  std::optional<std::string> description;
  std::optional<std::string> image;
  std::optional<std::string> path;
  Texture tex;
  std::optional<std::string> order_script = "";
  std::optional<std::string> order_mail = "";
  std::optional<std::string> canPurchase = "0";
  std::optional<std::string> requiresMailAddresses = "1";
  std::optional<std::string> version = "1";
  std::optional<std::string> admin = "0";
  std::optional<std::string> server;
  std::optional<std::string> company;
  std::optional<std::string> toolkit = "0";
  std::optional<std::string> projectName = "";
  std::optional<std::string> category = "";
  std::optional<std::string> company_id;
  std::optional<std::string> node_id;
  std::optional<std::string> parent_id;
  std::optional<std::string> node_type;
  bool isOnline = false;

  ModelEntry Clone() const { return *this; }

  // Fills the entry from one object of the online catalogue answer: every key of the table
  // replaces its field (a missing key leaves it absent); numbers and other non-text values
  // count by their JSON text. "admin" is read only when onlineMode and node_type is "flat".
  // Then server and company become the login's (GLB::loginData). A value that is not an
  // object leaves every field absent.
  void FromJSON(const nlohmann::json& object, bool onlineMode);
  void FromJSON(const std::string& jsonText, bool onlineMode);
};

// The field's text, "" when absent.
inline const std::string& Text(const std::optional<std::string>& value) {
  static const std::string empty;
  return value ? *value : empty;
}

}  // namespace sparescope::catalogue
