/*
 * Turns query strings, URL-encoded bodies and multipart/form-data bodies into lists of name and
 * value pairs, and looks values up in such lists. ParseUrlEncoded splits first and decodes
 * afterwards. For a multipart body, MultipartBoundary takes the boundary from the content type and
 * ParseMultipart walks from delimiter to delimiter with it; both read header parameters through
 * Parameter. The lookups compare field names exactly, while header and parameter names match
 * without regard to case.
 */
#include "server/FormParser.h"

#include "platform/text/PercentEncoding.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace sparescope::server {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The value of parameter key in a header value such as `form-data; name="x"`; quoted values
// lose their quotes and backslash escapes.
std::optional<std::string> Parameter(std::string_view header, std::string_view key) {
  size_t pos = header.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = header.substr(pos + 1);
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
      return std::nullopt;
    }
    std::string_view name = Trim(rest.substr(0, eq));
    std::string_view value = rest.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') {
      value.remove_prefix(1);
    }
    std::string parsed;
    // The search for the next ";" starts at end. For a quoted value that is past the closing
    // quote, so a ";" inside the quotes separates nothing: with "a;b" the loop stops at i = 4 and
    // end is 5.
    size_t end = 0;
    if (!value.empty() && value.front() == '"') {
      size_t i = 1;
      for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
          ++i;
        }
        parsed += value[i];
      }
      end = std::min(value.size(), i + 1);
    } else {
      end = std::min(value.find(';'), value.size());
      parsed = std::string(Trim(value.substr(0, end)));
    }
    if (EqualsIgnoreCase(name, key)) {
      return parsed;
    }
    size_t next = value.find(';', end);
    if (next == std::string_view::npos) {
      return std::nullopt;
    }
    // value is a view into header, so the difference of the pointers turns an index in value back
    // into one in header.
    pos = static_cast<size_t>(value.data() - header.data()) + next;
  }
  return std::nullopt;
}

}  // namespace

FormList ParseUrlEncoded(std::string_view text, bool plusIsSpace) {
  FormList fields;
  size_t start = 0;
  // A start equal to the size still gives a valid, empty piece, and end + 1 then ends the loop.
  // "a=1&&b" yields a with 1 and b with an empty value.
  while (start <= text.size()) {
    size_t end = std::min(text.find('&', start), text.size());
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
      // Decoding comes after the split, so an encoded "%26" or "%3D" stays part of its name or
      // value.
      fields.emplace_back(platform::PercentDecode(name, plusIsSpace),
                          platform::PercentDecode(value, plusIsSpace));
    }
    start = end + 1;
  }
  return fields;
}

std::string MultipartBoundary(std::string_view contentType) {
  return Parameter(contentType, "boundary").value_or("");
}

bool ParseMultipart(std::string_view body, std::string_view boundary, FormList& out) {
  if (boundary.empty() || boundary.size() > 200) {
    return false;
  }
  const std::string delimiter = "--" + std::string(boundary);
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) {
    return false;
  }
  while (true) {
    // pos is at the start of a delimiter here, in the first round and in each later one. Two
    // dashes after it end the body; a line break opens another part.
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") {
      return true;
    }
    if (body.substr(pos, 2) != "\r\n") {
      return false;
    }
    pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) {
      return false;
    }
    std::string_view head = body.substr(pos, headEnd - pos);
    size_t contentStart = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter, not to the content. Stepping to
    // next + 2 below skips it and lands on the dashes.
    size_t next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string_view::npos) {
      return false;
    }
    std::optional<std::string> name;
    size_t line = 0;
    while (line <= head.size()) {
      size_t lineEnd = std::min(head.find("\r\n", line), head.size());
      std::string_view header = head.substr(line, lineEnd - line);
      size_t colon = header.find(':');
      if (colon != std::string_view::npos &&
          EqualsIgnoreCase(Trim(header.substr(0, colon)), "Content-Disposition")) {
        name = Parameter(header.substr(colon + 1), "name");
      }
      line = lineEnd + 2;
    }
    if (!name) {
      return false;
    }
    out.emplace_back(std::move(*name), std::string(body.substr(contentStart, next - contentStart)));
    pos = next + 2;
  }
}

bool FormFields::Has(std::string_view name) const {
  return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

std::string FormFields::Get(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) {
      return value;
    }
  }
  return "";
}

std::vector<std::string> FormFields::All(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : fields) {
    if (key == name) {
      values.push_back(value);
    }
  }
  return values;
}

std::string FormFields::Password(std::string_view name) const {
  // With password=a in the query and password=b in the body, Get returns a and this returns b.
  if (std::find(bodyNames.begin(), bodyNames.end(), name) != bodyNames.end()) {
    // The query's fields come first; the body's value is the last one of that name.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      if (it->first == name) {
        return it->second;
      }
    }
  }
  for (const auto& [field, value] : fields) {
    if (field == name) {
      return value;
    }
  }
  return "";
}

}  // namespace sparescope::server
