/*
 * Answers the server's script requests: catalogue, credentials, search, removal, where-used and
 * orders. Handlers take form fields, an account or both, and return a ScriptAnswer with an HTTP
 * status; an empty account means that the login failed. Two pieces of state are shared between
 * threads, each under its own mutex: the kept catalogue answers and the recent order times. An
 * order is stored before its mail is written, so a mail that fails can be made again from the
 * stored order.
 */
#include "server/Scripts.h"

#include "platform/log/Log.h"
#include "server/LogText.h"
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

// Text from files or forms may not be valid UTF-8. The replace handler substitutes such bytes,
// where the default one would throw.
std::string Dump(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Builds the HTML body of an order mail. Positions appear only in the plain text body, and an
// empty list gives just the heading row.
std::string OrderItemsHtml(const std::vector<OrderItem>& items) {
  std::string html =
      "<html><body><table><tr><th align=\"left\">Count</th><th align=\"left\">Part#</th>"
      "<th align=\"left\">Description</th></tr>";
  for (const OrderItem& item : items) {
    html += "<tr><td>" + MailWriter::EscapeHtmlOnce(item.quantity) + "</td><td>" +
            MailWriter::EscapeHtmlOnce(item.number) + "</td><td>" +
            MailWriter::EscapeHtmlOnce(item.description) + "</td></tr>";
  }
  return html + "</table></body></html>";
}

Scripts::Scripts(Storage& store, Catalogue& cat, const ServerSettings& serverSettings,
                 std::filesystem::path root, ChangeWatch* changeWatch)
    : storage(store),
      catalogue(cat),
      settings(serverSettings),
      dataRoot(std::move(root)),
      watch(changeWatch) {}

namespace {

// The answer differs by company, administrator flag and the server address it names.
std::string CatalogueKey(const StoredAccount& account, const std::string& server) {
  return std::to_string(account.companyId) + (account.isAdmin ? "/1/" : "/0/") + server;
}

// Host headers come from outside: the kept answers are bounded.
constexpr size_t MAX_KEPT_CATALOGUES = 1000;

}  // namespace

// Returns the kept answer only if it was built at the current stamp. A caller that has already
// read the stamp passes it as knownStamp to save a second query; 0 means it has not.
std::optional<ScriptAnswer> Scripts::KeptCatalogueAnswer(const StoredAccount& account,
                                                         const std::string& server,
                                                         std::uint64_t knownStamp) {
  if (!watch) {
    return std::nullopt;
  }
  const std::uint64_t stamp = knownStamp ? knownStamp : watch->Stamp();
  // Readers share the lock, and the text is copied into the answer while it is held, so a writer
  // cannot replace it midway.
  std::shared_lock lock(catalogueMutex);
  auto it = keptCatalogues.find(CatalogueKey(account, server));
  // Stamp 0 means that the state of the data is unknown, so nothing kept may be used.
  if (it == keptCatalogues.end() || stamp == 0 || it->second.stamp != stamp) {
    return std::nullopt;
  }
  return ScriptAnswer{200, it->second.json};
}

ScriptAnswer Scripts::CatalogueAnswer(const std::optional<StoredAccount>& account,
                                      const std::string& server) {
  if (!account) {
    // A failed login gets an empty list with status 200, the same as in Credentials, not an error
    // status.
    return {200, "[]"};
  }
  if (auto kept = KeptCatalogueAnswer(*account, server)) {
    return *kept;
  }
  // The stamp before reading: a change made meanwhile makes the next request build again.
  const std::uint64_t stamp = watch ? watch->Stamp() : 0;
  std::string json = catalogue.EntriesJson(*account, server);
  if (watch && stamp != 0) {
    std::lock_guard lock(catalogueMutex);
    // When full, everything is dropped and each answer is built again on demand, so no record of
    // use is needed. Losing an entry costs time, never correctness.
    if (keptCatalogues.size() >= MAX_KEPT_CATALOGUES) {
      keptCatalogues.clear();
    }
    // Two threads may build the same answer at once and the later one wins. If it carries the
    // older stamp, the next lookup sees the mismatch and builds again.
    keptCatalogues[CatalogueKey(*account, server)] = {stamp, json};
  }
  return {200, std::move(json)};
}

ScriptAnswer Scripts::Credentials(const std::optional<StoredAccount>& account,
                                  const std::string& password) {
  if (!account) {
    return {200, "[]"};
  }
  // ordered_json keeps the fields in the order they are added here; the plain json type would sort
  // them by name.
  nlohmann::ordered_json entry;
  entry["Company"] = account->company;
  entry["User"] = account->user;
  entry["Password"] = password;
  entry["isAdmin"] = account->isAdmin ? "1" : "0";
  return {200, nlohmann::ordered_json::array({entry}).dump(
                   -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

// Only model and field must be present. An unknown model or a refused path is not an error here:
// the answer is then "[]" with status 200.
ScriptAnswer Scripts::Search(const FormFields& form) {
  if (!form.Has("model") || !form.Has("field")) {
    return Text(400, "Missing model or field");
  }
  auto hits = ModelSearch::Search(catalogue.Files(), form.Get("model"), form.Get("field"),
                                  form.Get("value"), form.Get("udp") == "1");
  return {200, Dump(nlohmann::json(hits))};
}

// The names in the form serve only for the completeness check and the log. What is removed is
// decided by the account that logged in together with the model name.
ScriptAnswer Scripts::RemoveModel(const FormFields& form,
                                  const std::optional<StoredAccount>& account) {
  std::string company = form.Get("CompanyName");
  std::string user = form.Get("UserName");
  std::string model = form.Get("ModelName");
  if (company.empty() || user.empty() || model.empty()) {
    return Text(400, "Missing CompanyName, ModelName or UserName");
  }
  if (!account || !account->isAdmin) {
    Log::Warning("Remove: refused for " + LogValue(user) + " of " + LogValue(company));
    return Text(403, "Access denied");
  }
  // Without a default case the compiler can warn when a RemoveResult is added. Failed leaves the
  // switch and ends in the 500 below.
  switch (catalogue.RemoveModel(*account, model)) {
    case RemoveResult::Removed:
      Log::Info("Remove: " + LogValue(model) + " of " + LogValue(company) + " removed by " +
                LogValue(user));
      return Text(200, "OK");
    case RemoveResult::NotFound:
      return Text(404, "Model not found");
    case RemoveResult::Failed:
      break;
  }
  return Text(500, "Removal failed");
}

ScriptAnswer Scripts::WhereUsed(const FormFields& form,
                                const std::optional<StoredAccount>& account) {
  const std::string number = form.Get("number");
  if (number.empty()) {
    return Text(400, "Missing number");
  }
  if (!account) {
    return Text(403, "Access denied");
  }
  // Starts as an explicit array because a default json value is null, and without hits the answer
  // would read "null" instead of "[]".
  nlohmann::json list = nlohmann::json::array();
  for (const WhereUsedEntry& e : catalogue.WhereUsed(*account, number)) {
    list.push_back({{"path", e.path},
                    {"folder", e.folder},
                    {"element", e.element},
                    {"description", e.description},
                    {"index", e.index}});
  }
  return ScriptAnswer{200, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

bool Scripts::IsOrderScript(const std::string& name) {
  // The name check comes first, so storage is asked only about names that have the form of an
  // order script.
  return name == "order.php" || (Catalogue::IsOrderScriptName(name) && storage.IsOrderScript(name));
}

// Sliding window per account: returns 0 and records the order if there is room, otherwise the
// seconds to wait. A refused attempt is not recorded, so retrying does not lengthen the wait. A
// limit of 0 or less turns the check off.
int Scripts::OrderRateWait(std::int64_t accountId) {
  if (settings.ordersPerMinute <= 0) {
    return 0;
  }
  // The steady clock is unaffected by changes to the system time, which could otherwise empty the
  // window or block an account for long.
  auto now = std::chrono::steady_clock::now();
  const auto window = std::chrono::minutes(1);
  std::lock_guard lock(orderMutex);
  auto& times = recentOrders[accountId];
  while (!times.empty() && now - times.front() >= window) {
    times.pop_front();
  }
  if (times.size() >= static_cast<size_t>(settings.ordersPerMinute)) {
    // With a limit of 2 and orders at 0 s and 20 s, a third at 30.5 s has 29.5 s to wait. The cast
    // cuts that to 29 and the added second makes it 30, so the client does not come back too
    // early.
    auto wait = std::chrono::duration_cast<std::chrono::seconds>(times.front() + window - now);
    return static_cast<int>(std::max<long long>(1, wait.count() + 1));
  }
  times.push_back(now);
  return 0;
}

// Writes the mail to the outbox, sends it if SMTP is enabled, and records the file and the outcome
// last. A stop before that record leaves the order without a noted mail, so WritePendingMails can
// pick it up.
void Scripts::WriteMail(const StoredOrder& order) {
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
  mail.html = OrderItemsHtml(order.items);
  mail.messageId = MailWriter::MakeMessageId("order" + std::to_string(order.id), domain);
  mail.date = std::time(nullptr);
  std::string composed = MailWriter::Compose(mail);
  std::string name = "order-" + std::to_string(order.id) + ".eml";
  const std::string number = std::to_string(order.id);
  if (!MailWriter::WriteFile(dataRoot / "outbox", name, composed)) {
    // The order itself is stored: the answer says so, and the mail is made again at the
    // next start of a server.
    Log::Error("Order " + number + " stored, but its mail could not be written");
    return;
  }
  bool delivered = false;
  if (settings.smtp.enabled) {
    std::vector<std::string> recipients;
    for (const std::string& r : {order.to, order.cc}) {
      // Order may copy the cc address into to, so equal addresses are merged and the mail goes
      // there once.
      if (!r.empty() && std::find(recipients.begin(), recipients.end(), r) == recipients.end()) {
        recipients.push_back(r);
      }
    }
    delivered = MailWriter::Send(settings.smtp, settings.mailFrom, recipients, composed);
  }
  if (order.to.empty()) {
    Log::Warning("Order " + number + " has no recipient");
  }
  // Reached after a failed delivery too: the file exists and delivered stays false.
  storage.SetOrderMail(order.id, "outbox/" + name, delivered);
}

int Scripts::WritePendingMails(int minimumAgeSeconds) {
  // Younger orders may still be on their way to their mail in another process.
  const std::time_t before = std::time(nullptr) - minimumAgeSeconds;
  std::tm tm{};
  // UTC in a fixed-width form, so comparing such texts gives the same result as comparing the
  // times.
  gmtime_r(&before, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  int written = 0;
  for (const StoredOrder& order : storage.OrdersWithoutMail(text)) {
    WriteMail(order);
    ++written;
    Log::Info("Order " + std::to_string(order.id) + ": its mail is written after a restart");
  }
  return written;
}

// Checks the form first, then the login, the model and the rate, and only then stores the order.
// Each refusal returns before anything is stored or mailed.
ScriptAnswer Scripts::Order(const FormFields& form, const std::optional<StoredAccount>& account) {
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
  // The four lists are joined by index below, so their lengths must agree. An order without items
  // passes, as all four are then empty.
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
  if (!account) {
    Log::Warning("Order: login failed for " + LogValue(order.user) + " of " +
                 LogValue(order.company));
    return Text(403, "Login failed");
  }
  auto entry = storage.FindModelByDescription(account->companyId, order.modelName);
  if (!entry) {
    Log::Warning("Order: no model " + LogValue(order.modelName) + " in the catalogue of " +
                 LogValue(order.company));
    return Text(404, "Unknown model");
  }
  // The recipient comes from the catalogue, never from the form alone: otherwise anyone
  // with a login could have the server mail any text to any address.
  if (entry->orderMail == "[sender]") {
    // The form's to address is preferred and cc steps in when it is empty. Both passed the address
    // check above if they were given.
    std::string sender = order.to.empty() ? order.cc : order.to;
    if (sender.empty()) {
      return Text(400, "A mail address is required");
    }
    order.to = sender;
  } else if (MailWriter::IsValidAddress(entry->orderMail)) {
    if (entry->orderMail != order.to) {
      Log::Warning("Order: recipient taken from the catalogue entry");
    }
    order.to = entry->orderMail;
  } else {
    // The catalogue names no usable address, so the order is still stored but has no main
    // recipient; WriteMail logs that.
    order.to.clear();
  }
  // Comes after all other checks because a successful call uses up a place in the window, which a
  // rejected form should not do.
  if (int wait = OrderRateWait(account->id)) {
    Log::Warning("Order: too many orders from " + LogValue(order.user) + " of " +
                 LogValue(order.company));
    ScriptAnswer answer = Text(429, "Too many orders; try again later");
    answer.retryAfterSeconds = wait;
    return answer;
  }

  order.id = storage.AddOrder(order);
  // Id 0 means that nothing was stored, so no mail may be written for it.
  if (order.id == 0) {
    return Text(500, "The order could not be stored");
  }
  const std::string number = std::to_string(order.id);
  // A mail that fails does not change the answer: the client gets the number of the stored order
  // either way.
  WriteMail(order);
  Log::Info("Order " + number + " stored with " + std::to_string(order.items.size()) + " items");
  return Text(200, "OK " + number);
}

}  // namespace sparescope::server
