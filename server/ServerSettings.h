#pragma once
// Settings of the server that are not on the command line, read from <data root>/server.json
// when that file exists:
//   {"mailFrom": "orders@example.com",
//    "smtp": {"enabled": false, "url": "smtp://127.0.0.1:587", "user": "", "requireTls": true},
//    "ordersPerMinute": 10, "loginThreads": 4, "ioThreads": 0,
//    "maxConnections": 4096, "maxConnectionsPerAddress": 128, "requestLog": true,
//    "database": "", "databaseConnections": 8, "fileRedirect": "", "trustedProxies": [],
//    "pendingMailSeconds": 60}
// (0 threads: one per hardware thread, for logins at most 4). "database" is a
// postgresql:// URI or a SQLite file ("": the data root's catalogue.db). "fileRedirect" is
// the internal location of a proxy in front (such as "/internal-files/"): the model files
// are then answered with an X-Accel-Redirect there, and the proxy sends the bytes. Requests
// from an address of "trustedProxies" are taken to come from the address in their X-Real-IP.
// At its start a server writes the mails of stored orders older than "pendingMailSeconds"
// that have none (their process ended before it wrote them).
// The relay's password is never stored in the file: it comes from SPARESCOPE_SMTP_PASSWORD.

#include "server/HttpServer.h"
#include "server/LoginService.h"
#include "server/MailWriter.h"
#include "server/PasswordHash.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::server {

struct ServerSettings {
  std::string mailFrom = "orders@localhost";
  SmtpSettings smtp;  // off by default
  PasswordStrength passwordStrength = PasswordStrength::Interactive();
  int ordersPerMinute = 10;  // per account; 0 for no limit
  LoginSettings login;
  HttpLimits http;
  // The web viewer page and its data need a login of the company ("webViewerLogin");
  // otherwise they are public, as the model files are.
  bool webViewerLogin = false;
  std::string database;
  int databaseConnections = 8;  // kept open to PostgreSQL by each process
  std::string fileRedirect;
  std::vector<std::string> trustedProxies;
  int pendingMailSeconds = 60;

  // The settings of the data root (defaults when it has no server.json); std::nullopt with a
  // log line when the file cannot be read or is not valid.
  static std::optional<ServerSettings> Load(const std::filesystem::path& dataRoot);
};

}  // namespace sparescope::server
