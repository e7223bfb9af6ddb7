#pragma once
// The scripts below /Apps/: catalogue, login check, search, model removal and orders. They
// take the request's form or query fields and give the answer; they know nothing of HTTP
// transport, so each can be called directly.

#include "server/Catalogue.h"
#include "server/ChangeWatch.h"
#include "server/FormParser.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sparescope::server {

struct ScriptAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  int retryAfterSeconds = 0;  // sent as Retry-After when not 0
};

// The fields a script takes its login from.
struct LoginFieldNames {
  const char* company;
  const char* user;
  const char* password;
};

class Scripts {
 public:
  // watch may be nullptr: then every catalogue answer is built afresh.
  Scripts(Storage& storage, Catalogue& catalogue, const ServerSettings& settings,
          std::filesystem::path dataRoot, ChangeWatch* watch = nullptr);

  // The login fields of the catalogue, credentials and order scripts, and of the removal.
  static constexpr LoginFieldNames LOGIN = {"company", "user", "password"};
  static constexpr LoginFieldNames REMOVAL_LOGIN = {"CompanyName", "UserName", "Password"};

  // The scripts below take the account of a verified login, or std::nullopt when the login
  // was not valid.

  // "qvlme.php": the catalogue of the account; "[]" for an invalid login. The answer is
  // kept while the database is unchanged.
  ScriptAnswer CatalogueAnswer(const std::optional<StoredAccount>& account,
                               const std::string& server);
  // The kept answer, when there is one and the database is unchanged; never blocks for long.
  // stamp: the database's stamp if the caller has just read it (0: read it here).
  std::optional<ScriptAnswer> KeptCatalogueAnswer(const StoredAccount& account,
                                                  const std::string& server,
                                                  std::uint64_t stamp = 0);
  // "check_credentials.php": [{"Company","User","Password","isAdmin"}]; "[]" when invalid.
  ScriptAnswer Credentials(const std::optional<StoredAccount>& account,
                           const std::string& password);
  // "search_xml.php": model, field, value, udp; the paths of the matching descriptions.
  ScriptAnswer Search(const FormFields& form);
  // "remove_model.php": CompanyName, ModelName (the entry's image), UserName, Password; only
  // for an administrator of that company. 400 without the names, 403 for any other login,
  // 404 for an unknown model.
  ScriptAnswer RemoveModel(const FormFields& form, const std::optional<StoredAccount>& account);
  // "where_used.php": company, user, password, number; where the number occurs in the
  // account's catalogue: [{"path","folder","element","description","index"}] from the index
  // kept on publishing. 400 without a number, 403 for a failed login.
  ScriptAnswer WhereUsed(const FormFields& form, const std::optional<StoredAccount>& account);
  // An order script, for the account that the form's company, user and password log in:
  // stores the order and writes its mail into the outbox (and sends it when the relay is
  // on). The mail goes to the catalogue entry's order address, or for "[sender]" to the one
  // address the user gave. 200 "OK <order number>" once stored; 400 for a malformed order,
  // 403 for a failed login, 404 for a model not in the account's catalogue, 429 beyond the
  // account's orders per minute, 500 when it cannot be stored.
  ScriptAnswer Order(const FormFields& form, const std::optional<StoredAccount>& account);
  // True for "order.php" and for any script name a catalogue entry names.
  bool IsOrderScript(const std::string& name);
  // Writes (and with SMTP on, sends) the mails of stored orders that have none yet, such as
  // those of a server process that ended between storing an order and writing its mail.
  // Orders younger than the age are left to the process that took them. The number of mails.
  int WritePendingMails(int minimumAgeSeconds);

 private:
  // The order's mail into the outbox (and to the relay); the order records its file.
  void WriteMail(const StoredOrder& order);
  // Seconds until the account may order again; 0 when it may now (and the order is counted).
  int OrderRateWait(std::int64_t accountId);

  Storage& storage;
  Catalogue& catalogue;
  ServerSettings settings;
  std::filesystem::path dataRoot;
  ChangeWatch* watch;
  struct KeptCatalogue {
    std::uint64_t stamp = 0;
    std::string json;
  };
  std::shared_mutex catalogueMutex;
  std::unordered_map<std::string, KeptCatalogue> keptCatalogues;
  std::mutex orderMutex;
  std::unordered_map<std::int64_t, std::deque<std::chrono::steady_clock::time_point>> recentOrders;
};

// The HTML table of an order's items that the order mail carries, in the layout the
// application builds: "Count", "Part#" and "Description" columns, the values HTML-escaped
// once (see MailWriter::EscapeHtmlOnce).
std::string OrderItemsHtml(const std::vector<OrderItem>& items);

}  // namespace sparescope::server
