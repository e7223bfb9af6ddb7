/*
 * Builds a mail as one string and delivers such a string to a folder or a relay. Compose cleans
 * the header values, encodes the subject and wraps both bodies in base64; WriteFile and Send take
 * the finished text unchanged, so the same message can go to both. Send gets the envelope's sender
 * and recipients as arguments and does not read them from the headers. HTML escaping is a separate
 * step for the caller, before Compose. The methods share no object state, and libsodium and
 * libcurl are started on first use.
 */
#include "server/MailWriter.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"

#include <curl/curl.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>

namespace sparescope::server {

using platform::Log;

namespace {

std::string Base64(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  // The macro counts the terminating zero as well, so 3 bytes need room for 5 characters; the
  // resize below cuts the result back to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  std::string encoded = Base64(bytes);
  std::string out;
  // The whole text is encoded before it is cut, so padding can appear only at the very end. 100
  // bytes give 136 characters: one line of 76 and one of 60.
  for (size_t i = 0; i < encoded.size(); i += 76) {
    out += encoded.substr(i, 76);
    out += "\r\n";
  }
  return out;
}

// Header values never carry line breaks or other control characters: a CR or LF from an
// order form would otherwise start a header of the sender's choosing.
std::string CleanHeaderValue(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      c = ' ';
    }
  }
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string EncodeSubject(std::string_view subject) {
  std::string clean = CleanHeaderValue(subject);
  // 900 characters plus "Subject: " stay below RFC 5322's limit of 998 per line. A longer ASCII
  // subject is encoded too, which folds it.
  if (IsAscii(clean) && clean.size() <= 900) {
    return clean;
  }
  // Encoded words of at most 45 bytes each, cut only between UTF-8 characters.
  std::string out;
  size_t start = 0;
  while (start < clean.size()) {
    // 45 bytes become 60 base64 characters, 72 with the 12 around them, within the 75 that RFC
    // 2047 allows for one word.
    size_t end = std::min(clean.size(), start + 45);
    // A continuation byte at end means the cut would split a character. With a two-byte character
    // at offsets 44 and 45, end moves from 45 to 44 and the next word starts with it. The start +
    // 1 bound guarantees progress even on a run of stray continuation bytes.
    while (end < clean.size() && end > start + 1 &&
           (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) {
      --end;
    }
    // The line break and space fold the header; mail readers drop them between two encoded words,
    // so the text joins up again.
    if (!out.empty()) {
      out += "\r\n ";
    }
    out += "=?UTF-8?B?" + Base64(std::string_view(clean).substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  static const bool ready = sodium_init() >= 0;
  std::vector<unsigned char> buffer(bytes);
  if (ready) {
    randombytes_buf(buffer.data(), buffer.size());
  }
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), buffer.data(), buffer.size());
  hex.pop_back();
  return hex;
}

struct UploadState {
  const std::string* data;
  size_t offset;
};

// Called by libcurl until it returns 0, which ends the upload. A 2500-byte message read through a
// 1000-byte buffer gives 1000, 1000, 500 and 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<UploadState*>(user);
  size_t room = size * count;
  size_t left = state->data->size() - state->offset;
  size_t n = std::min(room, left);
  std::memcpy(buffer, state->data->data() + state->offset, n);
  state->offset += n;
  return n;
}

}  // namespace

bool MailWriter::IsValidAddress(std::string_view address) {
  if (address.empty() || address.size() > 254) {
    return false;
  }
  size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() ||
      address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  // Send puts addresses between angle brackets, so brackets or control characters inside one would
  // break the envelope. A zero byte is caught by the range test before strchr, which would match
  // it as its terminator.
  return std::none_of(address.begin(), address.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || std::strchr("\"(),:;<>[]\\", c) != nullptr;
  });
}

std::string MailWriter::FormatDate(std::time_t time) {
  // Fixed tables rather than strftime, whose names follow the process locale; mail dates need the
  // English ones.
  static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&time, &tm);
  char out[64];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d +0000", DAYS[tm.tm_wday % 7],
                tm.tm_mday, MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return out;
}

std::string MailWriter::MakeMessageId(std::string_view order, std::string_view domain) {
  return std::string(order) + "." + RandomHex(12) + "@" + std::string(domain);
}

std::string MailWriter::Compose(const MailMessage& mail) {
  // The underscore is not in the base64 alphabet used for the bodies, so no body line can be
  // mistaken for this boundary.
  std::string boundary = "=_sparescope_" + RandomHex(12);
  std::string m;
  m += "From: " + CleanHeaderValue(mail.from) + "\r\n";
  if (!mail.to.empty()) {
    m += "To: " + CleanHeaderValue(mail.to) + "\r\n";
  }
  if (!mail.cc.empty()) {
    m += "Cc: " + CleanHeaderValue(mail.cc) + "\r\n";
  }
  m += "Subject: " + EncodeSubject(mail.subject) + "\r\n";
  m += "Date: " + FormatDate(mail.date) + "\r\n";
  m += "Message-ID: <" + CleanHeaderValue(mail.messageId) + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n";
  m += "\r\n";
  // The order matters: in multipart/alternative the last part a reader can show is preferred, so
  // plain text goes before HTML.
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  m += Base64Lines(mail.text);
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/html; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  m += Base64Lines(mail.html);
  m += "--" + boundary + "--\r\n";
  return m;
}

std::string MailWriter::EscapeHtmlOnce(std::string_view text) {
  // Judges by form alone and does not look names up: "&foo;" counts as an entity, while the "&" in
  // "AT&T" has no semicolon after its name and is escaped.
  auto isEntityAt = [&](size_t amp) {
    size_t i = amp + 1;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isHex = [&](char c) {
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t start = i;
    if (i < text.size() && text[i] == '#') {
      ++i;
      bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
      if (hex) {
        ++i;
      }
      // Moving start past "#" or "#x" makes the final test demand at least one digit, so "&#;" and
      // "&#x;" are no entities.
      start = i;
      while (i < text.size() && i - start < 8 && (hex ? isHex(text[i]) : isDigit(text[i]))) {
        ++i;
      }
    } else {
      // Digits are accepted after the first letter, as in "&frac12;". The length limit keeps the
      // look-ahead short for text full of "&".
      while (i < text.size() && i - start < 32 &&
             (isAlpha(text[i]) || (i > start && isDigit(text[i])))) {
        ++i;
      }
    }
    return i > start && i < text.size() && text[i] == ';';
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '&':
        out += isEntityAt(i) ? "&" : "&amp;";
        break;
      default:
        out += text[i];
    }
  }
  return out;
}

bool MailWriter::WriteFile(const std::filesystem::path& outbox, const std::string& name,
                           const std::string& message) {
  std::error_code ec;
  std::filesystem::create_directories(outbox, ec);
  std::filesystem::permissions(outbox, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  const std::filesystem::path file = outbox / name;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode given to open applies only to a new file; fchmod also narrows one that already
  // existed.
  bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < message.size()) {
    ssize_t n = ::write(fd, message.data() + done, message.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A write may take only part of the data, so the loop goes on from done. A result of 0 counts
    // as failure, or the loop might never end.
    ok = n > 0;
    done += ok ? static_cast<size_t>(n) : 0;
  }
  // Closing can report a write error that was held back until now, so its result counts too.
  if (fd >= 0 && ::close(fd) != 0) {
    ok = false;
  }
  if (!ok) {
    Log::Error("Mail: cannot write " + file.string());
    return false;
  }
  return true;
}

bool MailWriter::Send(const SmtpSettings& smtp, const std::string& from,
                      const std::vector<std::string>& recipients, const std::string& message) {
  // libcurl's global setup has to be complete before the first handle is made; call_once makes
  // concurrent first calls wait for it.
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (recipients.empty()) {
    Log::Warning("Mail: no recipient, not sent");
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    Log::Error("Mail: cannot start a transfer");
    return false;
  }
  curl_slist* rcpt = nullptr;
  for (const std::string& r : recipients) {
    // The append copies the string, so the temporary may go. The list itself is only referenced by
    // the handle and must live until the transfer is over.
    rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
  }
  std::string mailFrom = "<" + from + ">";
  UploadState state{&message, 0};
  curl_easy_setopt(curl, CURLOPT_URL, smtp.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &state);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, smtp.timeoutSeconds);
  // With CURLUSESSL_ALL the transfer fails if the relay offers no TLS; with CURLUSESSL_TRY it goes
  // on unencrypted.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, smtp.requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  if (!smtp.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    Log::Error(std::string("Mail: relay failed: ") + curl_easy_strerror(rc));
    return false;
  }
  return true;
}

}  // namespace sparescope::server
