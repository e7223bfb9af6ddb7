/*
 * Turns URLs into cache file names and local paths into file URLs. CacheFileName splits and
 * normalises the URL, hashes the result to a fixed-length key and appends a readable tail taken
 * from the path. Spellings are unified before hashing, so changing a normalising step gives the
 * affected URLs new names, and files cached under the old names are no longer found.
 */
#include "net/CacheName.h"

#include "platform/text/PercentEncoding.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::net {

namespace {

// 16 bytes become 32 hex digits, and 16 is also the shortest output crypto_generichash accepts.
// Another length renames every cache entry.
constexpr std::size_t KEY_BYTES = 16;
constexpr std::size_t MAX_READABLE_BYTES = 120;
constexpr char HEX_UPPER[] = "0123456789ABCDEF";
constexpr char HEX_LOWER[] = "0123456789abcdef";

bool IsAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsUnreserved(unsigned char c) {
  return IsAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsReserved(unsigned char c) {
  return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Escapes of unreserved characters decoded, other escapes in upper case, every byte that is
// neither unreserved nor reserved escaped (a "%" without two hex digits among them).
std::string NormalEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Both digits must lie inside the text. A "%" without them falls through to the escaping
    // below, so "100%" gives "100%25".
    if (c == '%' && i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 &&
        platform::HexDigitValue(text[i + 2]) >= 0) {
      c = static_cast<unsigned char>(platform::HexDigitValue(text[i + 1]) * 16 +
                                     platform::HexDigitValue(text[i + 2]));
      i += 2;
      // Only unreserved characters lose their escape: "%7e" becomes "~", while "%2f" goes on with
      // c as 0x2F and is written "%2F".
      if (IsUnreserved(c)) {
        out.push_back(static_cast<char>(c));
        continue;
      }
    } else if (IsUnreserved(c) || IsReserved(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(HEX_UPPER[c >> 4]);
    out.push_back(HEX_UPPER[c & 0x0F]);
  }
  return out;
}

// The path with its "." and ".." segments resolved, as a server does.
std::string WithoutDotSegments(std::string_view path) {
  // A stack of segments: ".." drops the latest one and does nothing when the stack is empty, so
  // "/a/b/../c" gives "/a/c" and "/../x" gives "/x". The views point into path.
  std::vector<std::string_view> kept;
  const bool absolute = !path.empty() && path.front() == '/';
  std::size_t start = absolute ? 1 : 0;
  bool endsInFolder = false;
  // With <= a path ending in "/" yields one last empty segment, which keeps its closing slash:
  // "/a/" splits into "a" and "".
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view segment = path.substr(start, end - start);
    endsInFolder = segment == "." || segment == "..";
    if (segment == "..") {
      if (!kept.empty()) {
        kept.pop_back();
      }
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out += kept[i];
    if (i + 1 < kept.size()) {
      out += '/';
    }
  }
  // A final "." or ".." names a folder, so "/a/b/.." becomes "/a/" and not "/a".
  if (endsInFolder && !kept.empty()) {
    out += '/';
  }
  return out;
}

// The scheme's length when url starts with "scheme://", else 0.
std::size_t SchemeLength(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0 ||
      !IsAlphanumeric(static_cast<unsigned char>(url[0]))) {
    return 0;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!IsAlphanumeric(c) && c != '+' && c != '-' && c != '.') {
      return 0;
    }
  }
  return colon;
}

// Gives user, host and port one spelling; scheme must already be in lower case. The user part
// keeps its case and its "@", the host is lowered. With https, "Example.COM:0443" becomes
// "example.com".
std::string NormalAuthority(std::string_view scheme, std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  const std::string_view user =
      at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view port;
  const std::size_t colon = host.rfind(':');
  // A colon with a "]" after it lies inside a bracketed IPv6 address such as "[::1]" and starts no
  // port.
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  while (port.size() > 1 && port.front() == '0') {
    port.remove_prefix(1);
  }
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) {
    port = {};
  }
  std::string out = NormalEscapes(user) + Lower(NormalEscapes(host));
  if (scheme == "file" && out == "localhost") {
    out.clear();
  }
  if (!port.empty()) {
    out += ':';
    out += port;
  }
  return out;
}

struct Parts {
  std::string address;  // the normalised address the key is made of
  std::string path;     // its path, for the readable name
};

// Cuts off the fragment first, because it may itself contain "/" or "?", then takes scheme,
// authority, path and query in turn.
Parts Split(std::string_view url) {
  if (const std::size_t hash = url.find('#'); hash != std::string_view::npos) {
    url = url.substr(0, hash);
  }
  Parts parts;
  std::string_view rest = url;
  const std::size_t schemeLength = SchemeLength(url);
  if (schemeLength > 0) {
    const std::string scheme = Lower(url.substr(0, schemeLength));
    rest = url.substr(schemeLength + 3);
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    parts.address = scheme + "://" + NormalAuthority(scheme, rest.substr(0, authorityEnd));
    rest = rest.substr(authorityEnd);
  }
  const std::size_t question = rest.find('?');
  // Escapes are normalised before dot segments are resolved, so "%2e%2e" counts as "..", while
  // "%2F" stays escaped and splits nothing.
  parts.path = WithoutDotSegments(NormalEscapes(rest.substr(0, question)));
  if (schemeLength > 0 && parts.path.empty()) {
    parts.path = "/";
  }
  parts.address += parts.path;
  if (question != std::string_view::npos) {
    parts.address += '?';
    parts.address += NormalEscapes(rest.substr(question + 1));
  }
  return parts;
}

bool IsUnsafeInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string ReadableName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Decoding comes before the replacement, so an escaped slash ends up as "_" too: "a%2Fb.png"
  // gives "a_b.png".
  std::string name = platform::PercentDecode(
      slash == std::string_view::npos ? path : path.substr(slash + 1), false);
  for (char& c : name) {
    if (IsUnsafeInFileName(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  if (name == "." || name == "..") {
    return {};
  }
  if (name.size() > MAX_READABLE_BYTES) {
    std::size_t cut = MAX_READABLE_BYTES;
    // name[cut] is the first byte to go. If a three-byte character fills bytes 119 to 121,
    // name[120] is a continuation byte and cut moves back to 119.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
      --cut;  // never half a UTF-8 character
    }
    name.resize(cut);
  }
  return name;
}

}  // namespace

std::string CacheFileName(std::string_view url) {
  // Picks the fastest implementation once; the hash is the same with every one.
  [[maybe_unused]] static const int initialised = sodium_init();
  const Parts parts = Split(url);
  std::array<unsigned char, KEY_BYTES> key{};
  crypto_generichash(key.data(), key.size(),
                     reinterpret_cast<const unsigned char*>(parts.address.data()),
                     parts.address.size(), nullptr, 0);
  std::string name;
  name.reserve(2 * KEY_BYTES + 1 + MAX_READABLE_BYTES);
  for (const unsigned char byte : key) {
    name.push_back(HEX_LOWER[byte >> 4]);
    name.push_back(HEX_LOWER[byte & 0x0F]);
  }
  if (const std::string readable = ReadableName(parts.path); !readable.empty()) {
    name += '-';
    name += readable;
  }
  return name;
}

std::string FileUrlOf(std::string_view path) {
  std::filesystem::path file{std::string(path)};
  if (!file.is_absolute()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (!error) {
      file = absolute.lexically_normal();
    }
  }
  const std::string absolutePath = file.generic_string();
  std::string url = "file://";
  if (absolutePath.empty() || absolutePath.front() != '/') {
    url += '/';
  }
  for (char c : absolutePath) {
    // Otherwise a file name with a literal "%41" in it would decode to "A" and point to another
    // file.
    if (c == '%') {
      url += "%25";
    } else {
      url += c;
    }
  }
  return url;
}

}  // namespace sparescope::net
