#pragma once
// The answer of the login check: the account the server confirmed.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sparescope::catalogue {

struct Credentials {
  std::string company;
  std::string user;
  std::string password;
  bool isAdmin = false;

  // Fills the record from one object with "Company", "User", "Password" and "isAdmin"
  // (administrator only for the text "1"); missing keys leave "" and false.
  void FromJSON(const nlohmann::json& object);
};

}  // namespace sparescope::catalogue
