#pragma once
// Order mails: composed as RFC 5322 messages (MIME, UTF-8, a plain-text and an HTML
// alternative), written as files into the outbox folder, and optionally handed to an SMTP
// relay through libcurl.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::server {

struct MailMessage {
  std::string from;
  std::string to;  // "" writes no To header
  std::string cc;  // "" writes no Cc header
  std::string subject;
  std::string text;       // the plain-text alternative
  std::string html;       // the HTML alternative, as given
  std::string messageId;  // without the angle brackets
  std::time_t date = 0;
};

struct SmtpSettings {
  bool enabled = false;
  std::string url;  // "smtp://host:port" or "smtps://host:port"
  std::string user;
  std::string password;  // taken from the environment, never from a file
  bool requireTls = true;
  long timeoutSeconds = 60;
};

class MailWriter {
 public:
  // One mail address "local@domain" without display name, spaces, quotes, commas, angle
  // brackets or control characters.
  static bool IsValidAddress(std::string_view address);
  // The date in the form "Tue, 02 Jun 2026 10:00:00 +0000" (UTC, English names).
  static std::string FormatDate(std::time_t time);
  // A fresh message id "<order>.<random>@<domain>".
  static std::string MakeMessageId(std::string_view order, std::string_view domain);
  // The complete message, lines ended by CRLF. Control characters in header values are
  // replaced by spaces, non-ASCII subjects are written as RFC 2047 encoded words, and both
  // bodies are base64 so no line exceeds 76 characters.
  static std::string Compose(const MailMessage& mail);
  // The text with "<", ">", '"' and "'" written as entities, and every "&" that does not
  // already begin an entity ("&amp;", "&#60;", "&#x3C;") as "&amp;": text escaped once
  // before stays as it is, so a value is never escaped twice.
  static std::string EscapeHtmlOnce(std::string_view text);
  // Writes the message to outbox/name, readable by the server's user only (the folder is
  // created, also owner-only). False on failure.
  static bool WriteFile(const std::filesystem::path& outbox, const std::string& name,
                        const std::string& message);
  // Sends the message through the relay; false with a log line when that fails.
  static bool Send(const SmtpSettings& smtp, const std::string& from,
                   const std::vector<std::string>& recipients, const std::string& message);
};

}  // namespace sparescope::server
