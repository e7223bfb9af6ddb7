// Reads arbitrary bytes as the catalogue server's form input: the whole input as a query
// string or URL-encoded body (with and without "+" for a space), and its first line as a
// Content-Type with the rest as a multipart/form-data body. Fields read from URL-encoded text
// must come back the same when encoded again and read; every multipart field must fit between
// two delimiters of the body. Anything else stops the run.

#include "FuzzCheck.h"

#include "platform/text/PercentEncoding.h"
#include "server/FormParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace sparescope::server;
using sparescope::platform::PercentEncode;

void CheckRoundTrip(std::string_view text, bool plusIsSpace) {
  const FormList fields = ParseUrlEncoded(text, plusIsSpace);
  std::string encoded;
  for (const auto& [name, value] : fields) {
    if (!encoded.empty()) {
      encoded += '&';
    }
    encoded += PercentEncode(name, "", plusIsSpace);
    encoded += '=';
    encoded += PercentEncode(value, "", plusIsSpace);
  }
  FUZZ_CHECK(ParseUrlEncoded(encoded, plusIsSpace) == fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(text, true);
  CheckRoundTrip(text, false);

  const size_t lineEnd = text.find('\n');
  const std::string_view contentType = text.substr(0, lineEnd);
  const std::string_view body =
      lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
  const std::string boundary = MultipartBoundary(contentType);
  FormList parts;
  ParseMultipart(body, boundary, parts);
  for (const auto& [name, value] : parts) {
    // A part lies between two delimiters of "--" and the boundary.
    FUZZ_CHECK(value.size() + 2 * (boundary.size() + 2) <= body.size());
  }
  return 0;
}
