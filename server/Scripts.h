#pragma once
// The scripts below /Apps/: catalogue, login check, search, model removal and orders. They
// take the request's form or query fields and give the answer; they know nothing of HTTP
// transport, so each can be called directly.

#include "server/Catalogue.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sparescope::server {

// The fields of one request, decoded, in the order received (repeated names kept).
struct FormFields {
  std::vector<std::pair<std::string, std::string>> fields;
  // The undecoded query string and form body: the application appends the password without
  // escaping, so its exact bytes are only found there.
  std::vector<std::string> rawParts;

  bool Has(const std::string& name) const;
  // The first value of name; "" when absent.
  std::string Get(const std::string& name) const;
  std::vector<std::string> All(const std::string& name) const;
  // The texts that may be the password sent under name: the raw rest of the query after
  // "name=" (an unescaped password may hold "&"), the same percent-decoded, and the decoded
  // field value. Distinct, in that order.
  std::vector<std::string> PasswordCandidates(const std::string& name) const;
};

struct ScriptAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

class Scripts {
 public:
  Scripts(Storage& storage, Catalogue& catalogue, const ServerSettings& settings,
          std::filesystem::path dataRoot);

  // "qvlme.php": the catalogue for company, user, password; "[]" for an invalid login.
  ScriptAnswer CatalogueAnswer(const FormFields& form, const std::string& server);
  // "check_credentials.php": [{"Company","User","Password","isAdmin"}]; "[]" when invalid.
  ScriptAnswer Credentials(const FormFields& form);
  // "search_xml.php": model, field, value, udp; the paths of the matching descriptions.
  ScriptAnswer Search(const FormFields& form);
  // "remove_model.php": CompanyName, ModelName (the entry's image), UserName, Password; only
  // for an administrator of that company. 403 for any other login, 404 for an unknown model.
  ScriptAnswer RemoveModel(const FormFields& form);
  // An order script: stores the order and writes its mail into the outbox (and sends it when
  // the relay is on). 400 for a malformed order, 403 for an unknown company or user.
  ScriptAnswer Order(const FormFields& form);
  // True for "order.php" and for any script name a catalogue entry names.
  bool IsOrderScript(const std::string& name);

  // The account when one of the candidates is its password. Takes the time of one hash check
  // also for an unknown account, so answers do not tell which accounts exist.
  std::optional<StoredAccount> Login(const std::string& company, const std::string& user,
                                     const std::vector<std::string>& passwordCandidates,
                                     std::string* matched = nullptr);

 private:
  Storage& storage;
  Catalogue& catalogue;
  ServerSettings settings;
  std::filesystem::path dataRoot;
  std::string dummyHash;
};

// Percent-decoding; "+" stays "+" unless plusIsSpace. Malformed escapes are kept as they are.
std::string DecodePercent(std::string_view text, bool plusIsSpace);

}  // namespace sparescope::server
