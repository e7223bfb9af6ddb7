/*
 * Builds the server's settings in layers: the defaults of the struct, then the relay password from
 * the environment, then the keys that server.json has. The merged result is checked last, so a
 * default that the file leaves alone passes the same checks as a value from it. A file that is
 * found but cannot be read, parsed or accepted ends in a log line and std::nullopt, not in
 * half-read settings.
 */
#include "server/ServerSettings.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <system_error>

namespace sparescope::server {

using platform::Log;

std::optional<ServerSettings> ServerSettings::Load(const std::filesystem::path& dataRoot) {
  ServerSettings settings;
  // Read before the file is looked for, so the password is there even when the function returns
  // early with the defaults.
  if (const char* password = std::getenv("SPARESCOPE_SMTP_PASSWORD")) {
    settings.smtp.password = password;
  }
  std::filesystem::path file = dataRoot / "server.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    return settings;
  }
  auto bytes = platform::Fs::ReadFile(file);
  if (!bytes) {
    Log::Error("Settings: cannot read " + file.string());
    return std::nullopt;
  }
  // value() takes its fallback only for a missing key. A value of the wrong type, such as
  // "ordersPerMinute": "10", throws and so refuses the whole file.
  try {
    auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
    settings.mailFrom = json.value("mailFrom", settings.mailFrom);
    if (json.contains("smtp")) {
      const auto& smtp = json.at("smtp");
      settings.smtp.enabled = smtp.value("enabled", false);
      settings.smtp.url = smtp.value("url", std::string());
      settings.smtp.user = smtp.value("user", std::string());
      settings.smtp.requireTls = smtp.value("requireTls", true);
      settings.smtp.timeoutSeconds = smtp.value("timeoutSeconds", 60L);
    }
    settings.webViewerLogin = json.value("webViewerLogin", settings.webViewerLogin);
    settings.ordersPerMinute = json.value("ordersPerMinute", settings.ordersPerMinute);
    settings.login.hashThreads = json.value("loginThreads", settings.login.hashThreads);
    settings.http.ioThreads = json.value("ioThreads", settings.http.ioThreads);
    settings.http.logRequests = json.value("requestLog", settings.http.logRequests);
    settings.http.maxConnections = json.value("maxConnections", settings.http.maxConnections);
    settings.http.maxConnectionsPerAddress =
        json.value("maxConnectionsPerAddress", settings.http.maxConnectionsPerAddress);
    settings.database = json.value("database", settings.database);
    settings.databaseConnections = json.value("databaseConnections", settings.databaseConnections);
    settings.fileRedirect = json.value("fileRedirect", settings.fileRedirect);
    settings.trustedProxies = json.value("trustedProxies", settings.trustedProxies);
    settings.pendingMailSeconds = json.value("pendingMailSeconds", settings.pendingMailSeconds);
  } catch (const nlohmann::json::exception& e) {
    Log::Error("Settings: " + file.string() + ": " + e.what());
    return std::nullopt;
  }
  if (!MailWriter::IsValidAddress(settings.mailFrom)) {
    Log::Error("Settings: mailFrom is not a mail address: " + settings.mailFrom);
    return std::nullopt;
  }
  // rfind from position 0 is a prefix test, and a case-sensitive one. The URL is checked only with
  // the relay on, so it may stay empty while the relay is off.
  if (settings.smtp.enabled && settings.smtp.url.rfind("smtp://", 0) != 0 &&
      settings.smtp.url.rfind("smtps://", 0) != 0) {
    Log::Error("Settings: smtp.url must start with smtp:// or smtps://");
    return std::nullopt;
  }
  if (settings.databaseConnections < 1) {
    Log::Error("Settings: databaseConnections must be at least 1");
    return std::nullopt;
  }
  // Empty means no redirect and has to be tested first, since front() and back() need a character.
  // "/internal-files/" passes, "/internal-files" does not.
  if (!settings.fileRedirect.empty() &&
      (settings.fileRedirect.front() != '/' || settings.fileRedirect.back() != '/')) {
    Log::Error("Settings: fileRedirect must start and end with /");
    return std::nullopt;
  }
  return settings;
}

}  // namespace sparescope::server
