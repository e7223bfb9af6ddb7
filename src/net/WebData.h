#pragma once
// The result of one transfer of the download manager, handed to the requester as the single
// argument of its notification. The body is held once: copies of a WebData share its bytes,
// and the text is a view of them.

#include "platform/http/HttpClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::net {

struct WebData {
  // What went wrong; empty when the transfer succeeded.
  std::string error;
  // The URL requested (a "file:///" URL for a request served from the cache); for a direct
  // cache read, the path of the cache file.
  std::string url;
  // The server answered with an HTTP error status.
  bool isHttpError = false;
  // The request could not be carried out (connection, transport, time-out, a body over its
  // limit, unreadable file).
  bool isNetworkError = false;

  // The response body; for a direct cache read, the contents of the cache file. Empty for a
  // network error.
  const std::vector<std::uint8_t>& Bytes() const;
  // The body as text (the bytes unchanged, taken as UTF-8): a view of Bytes(), valid while
  // this record or a copy of it lives. A direct cache read has it as well.
  std::string_view Text() const;
  // Makes data the body, replacing the one this record shares with its copies (if any).
  void SetBytes(std::vector<std::uint8_t> data);

  // The transfer failed (an HTTP error status or a network error): the body, if any, is the
  // server's error page, not the file asked for.
  bool Failed() const { return isHttpError || isNetworkError || !error.empty(); }

  // Every field taken from a finished transfer; its body is moved here, leaving the
  // transfer's empty.
  static WebData FromTransfer(platform::HttpTransfer& transfer);
  // A direct cache read: url = path, bytes = data, no error.
  static WebData FromFile(std::string path, std::vector<std::uint8_t> data);

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

}  // namespace sparescope::net
