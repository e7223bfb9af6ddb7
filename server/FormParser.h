#pragma once
// Form fields of a request: URL-encoded query strings and bodies, and multipart/form-data
// bodies. Safe for untrusted input: malformed parts are skipped or kept as text, never read
// past their end. Fields keep the order of the request; repeated names and repeated identical
// pairs are all kept (an order repeats "quantity[]=1" once per item).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::server {

using FormList = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=2": fields split at "&" (empty pieces skipped), name and value split at the first
// "=" (a piece without one is a name with an empty value), both percent-decoded. "%XX" is
// the byte XX; a "%" without two hex digits after it stays as it is. With plusIsSpace ("+"
// written for a space, as form bodies are encoded) "+" is a space and "%2B" a "+".
FormList ParseUrlEncoded(std::string_view text, bool plusIsSpace);

// The parts of a multipart/form-data body with this boundary (from the Content-Type), each
// as its form-data name and its content. False, with the fields read so far, when the body
// is not well formed.
bool ParseMultipart(std::string_view body, std::string_view boundary, FormList& out);

// The boundary parameter of a "multipart/form-data; boundary=..." content type; "" when it
// has none.
std::string MultipartBoundary(std::string_view contentType);

// The fields of one request, decoded, in the order received: the query's, then the body's.
struct FormFields {
  FormList fields;
  // The query string as received (undecoded).
  std::string rawQuery;
  // The names that came from the body, so a posted password is taken decoded.
  std::vector<std::string> bodyNames;

  bool Has(std::string_view name) const;
  // The first value of name; "" when absent.
  std::string Get(std::string_view name) const;
  std::vector<std::string> All(std::string_view name) const;
  // The one text taken as the password sent under name: the decoded body field when the
  // body has one, else the first decoded query field of that name (the application escapes
  // the password like every other value, so "&", "=", "+", "#" and "%" reach the server),
  // else "". One text, so every login costs one hash check whatever form it came in.
  std::string Password(std::string_view name) const;
};

}  // namespace sparescope::server
