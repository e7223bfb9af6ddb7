#include "server/Scripts.h"

#include "platform/log/Log.h"
#include "platform/text/PercentEncoding.h"
#include "server/MailWriter.h"
#include "server/ModelSearch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace sparescope::server {

using platform::Log;

namespace {

constexpr size_t MAX_ORDER_ITEMS = 10000;

ScriptAnswer Text(int status, std::string body) {
  return {status, std::move(body), "text/plain; charset=utf-8"};
}

std::string Dump(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string DecodePercent(std::string_view text, bool plusIsSpace) {
  return platform::PercentDecode(text, plusIsSpace);
}

bool FormFields::Has(const std::string& name) const {
  return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

std::string FormFields::Get(const std::string& name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) {
      return value;
    }
  }
  return "";
}

std::vector<std::string> FormFields::All(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : fields) {
    if (key == name) {
      values.push_back(value);
    }
  }
  return values;
}

std::vector<std::string> FormFields::PasswordCandidates(const std::string& name) const {
  std::vector<std::string> candidates;
  auto add = [&](std::string candidate) {
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
      candidates.push_back(std::move(candidate));
    }
  };
  const std::string key = name + "=";
  for (const std::string& raw : rawParts) {
    size_t pos = 0;
    while (pos < raw.size()) {
      if (raw.compare(pos, key.size(), key) == 0) {
        std::string tail = raw.substr(pos + key.size());
        add(tail);
        add(DecodePercent(tail, false));
        break;
      }
      size_t amp = raw.find('&', pos);
      if (amp == std::string::npos) {
        break;
      }
      pos = amp + 1;
    }
  }
  if (Has(name)) {
    add(Get(name));
  }
  return candidates;
}

Scripts::Scripts(Storage& store, Catalogue& cat, const ServerSettings& serverSettings,
                 std::filesystem::path root)
    : storage(store), catalogue(cat), settings(serverSettings), dataRoot(std::move(root)) {
  dummyHash = PasswordHash::Hash("not a password", settings.passwordStrength).value_or("");
}

std::optional<StoredAccount> Scripts::Login(const std::string& company, const std::string& user,
                                            const std::vector<std::string>& candidates,
                                            std::string* matched) {
  auto account = storage.FindAccount(company, user);
  if (!account) {
    PasswordHash::Verify(dummyHash, candidates.empty() ? "" : candidates.front());
    return std::nullopt;
  }
  for (const std::string& candidate : candidates) {
    if (PasswordHash::Verify(account->passwordHash, candidate)) {
      if (matched) {
        *matched = candidate;
      }
      return account;
    }
  }
  return std::nullopt;
}

ScriptAnswer Scripts::CatalogueAnswer(const FormFields& form, const std::string& server) {
  auto account = Login(form.Get("company"), form.Get("user"), form.PasswordCandidates("password"));
  if (!account) {
    return {200, "[]"};
  }
  return {200, catalogue.EntriesJson(*account, server)};
}

ScriptAnswer Scripts::Credentials(const FormFields& form) {
  std::string password;
  auto account =
      Login(form.Get("company"), form.Get("user"), form.PasswordCandidates("password"), &password);
  if (!account) {
    return {200, "[]"};
  }
  nlohmann::ordered_json entry;
  entry["Company"] = account->company;
  entry["User"] = account->user;
  entry["Password"] = password;
  entry["isAdmin"] = account->isAdmin ? "1" : "0";
  return {200, nlohmann::ordered_json::array({entry}).dump(
                   -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

ScriptAnswer Scripts::Search(const FormFields& form) {
  if (!form.Has("model") || !form.Has("field")) {
    return Text(400, "Missing model or field");
  }
  auto hits = ModelSearch::Search(catalogue.Files(), form.Get("model"), form.Get("field"),
                                  form.Get("value"), form.Get("udp") == "1");
  return {200, Dump(nlohmann::json(hits))};
}

ScriptAnswer Scripts::RemoveModel(const FormFields& form) {
  std::string company = form.Get("CompanyName");
  std::string user = form.Get("UserName");
  std::string model = form.Get("ModelName");
  if (company.empty() || user.empty() || model.empty()) {
    return Text(400, "Missing CompanyName, ModelName or UserName");
  }
  auto account = Login(company, user, form.PasswordCandidates("Password"));
  if (!account || !account->isAdmin) {
    Log::Warning("Remove: refused for " + user + " of " + company);
    return Text(403, "Access denied");
  }
  switch (catalogue.RemoveModel(*account, model)) {
    case RemoveResult::Removed:
      Log::Info("Remove: " + model + " of " + company + " removed by " + user);
      return Text(200, "OK");
    case RemoveResult::NotFound:
      return Text(404, "Model not found");
    case RemoveResult::Failed:
      break;
  }
  return Text(500, "Removal failed");
}

bool Scripts::IsOrderScript(const std::string& name) {
  return name == "order.php" || (Catalogue::IsOrderScriptName(name) && storage.IsOrderScript(name));
}

ScriptAnswer Scripts::Order(const FormFields& form) {
  StoredOrder order;
  order.action = form.Get("action");
  order.caller = form.Get("caller");
  order.requiresMailAddresses = form.Get("requiresMailAddresses");
  order.modelName = form.Get("modelName");
  order.company = form.Get("company");
  order.user = form.Get("user");
  order.subject = form.Get("subject");
  order.message = form.Get("message");
  order.to = form.Get("to");
  order.cc = form.Get("cc");
  if (order.action != "send_order") {
    return Text(400, "Unknown action");
  }
  auto numbers = form.All("number[]");
  auto descriptions = form.All("description[]");
  auto quantities = form.All("quantity[]");
  auto positions = form.All("position[]");
  if (descriptions.size() != numbers.size() || quantities.size() != numbers.size() ||
      positions.size() != numbers.size() || numbers.size() > MAX_ORDER_ITEMS) {
    return Text(400, "The item fields do not match");
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    order.items.push_back({numbers[i], descriptions[i], quantities[i], positions[i]});
  }
  if ((!order.to.empty() && !MailWriter::IsValidAddress(order.to)) ||
      (!order.cc.empty() && !MailWriter::IsValidAddress(order.cc))) {
    return Text(400, "Invalid mail address");
  }
  // The form carries no password; an order must at least name a real account.
  auto account = storage.FindAccount(order.company, order.user);
  if (!account) {
    Log::Warning("Order: unknown account " + order.user + " of " + order.company);
    return Text(403, "Unknown account");
  }
  // Where the catalogue names the order address, that address gets the order, whatever the
  // form says: otherwise anyone could have the server mail any text to any address.
  auto entry = storage.FindModelByDescription(account->companyId, order.modelName);
  if (entry && MailWriter::IsValidAddress(entry->orderMail) && entry->orderMail != order.to) {
    Log::Warning("Order: recipient taken from the catalogue entry");
    order.to = entry->orderMail;
  }

  order.id = storage.AddOrder(order);
  if (order.id == 0) {
    return Text(500, "The order could not be stored");
  }
  std::string text = "Order " + std::to_string(order.id) + "\r\nCompany: " + order.company +
                     "\r\nUser: " + order.user + "\r\nModel: " + order.modelName +
                     "\r\n\r\nPosition\tQuantity\tNumber\tDescription\r\n";
  for (const OrderItem& item : order.items) {
    text += item.position + "\t" + item.quantity + "\t" + item.number + "\t" + item.description +
            "\r\n";
  }
  size_t at = settings.mailFrom.find('@');
  std::string domain = at == std::string::npos ? "localhost" : settings.mailFrom.substr(at + 1);
  MailMessage mail;
  mail.from = settings.mailFrom;
  mail.to = order.to;
  mail.cc = order.cc;
  mail.subject = order.subject;
  mail.text = text;
  mail.html = order.message;
  mail.messageId = MailWriter::MakeMessageId("order" + std::to_string(order.id), domain);
  mail.date = std::time(nullptr);
  std::string composed = MailWriter::Compose(mail);
  std::string name = "order-" + std::to_string(order.id) + ".eml";
  if (!MailWriter::WriteFile(dataRoot / "outbox", name, composed)) {
    return Text(500, "The order mail could not be written");
  }
  bool delivered = false;
  if (settings.smtp.enabled) {
    std::vector<std::string> recipients;
    for (const std::string& r : {order.to, order.cc}) {
      if (!r.empty() && std::find(recipients.begin(), recipients.end(), r) == recipients.end()) {
        recipients.push_back(r);
      }
    }
    delivered = MailWriter::Send(settings.smtp, settings.mailFrom, recipients, composed);
  }
  if (order.to.empty()) {
    Log::Warning("Order " + std::to_string(order.id) + " has no recipient");
  }
  storage.SetOrderMail(order.id, "outbox/" + name, delivered);
  Log::Info("Order " + std::to_string(order.id) + " stored with " +
            std::to_string(order.items.size()) + " items");
  return Text(200, "OK");
}

}  // namespace sparescope::server
