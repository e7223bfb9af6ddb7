#pragma once
// The result of one transfer of the download manager, handed to the requester as the single
// argument of its notification.

#include "platform/http/HttpClient.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sparescope::net {

struct WebData {
  // The response body; for a direct cache read, the contents of the cache file.
  std::vector<std::uint8_t> bytes;
  // The body as text (the bytes unchanged, taken as UTF-8).
  std::string text;
  // What went wrong; empty when the transfer succeeded.
  std::string error;
  // The URL requested (a "file:///" URL for a request served from the cache); for a direct
  // cache read, the path of the cache file.
  std::string url;
  // The server answered with an HTTP error status.
  bool isHttpError = false;
  // The request could not be carried out (connection, transport, time-out, unreadable file).
  bool isNetworkError = false;

  // The transfer failed (an HTTP error status or a network error): the body, if any, is the
  // server's error page, not the file asked for.
  bool Failed() const { return isHttpError || isNetworkError || !error.empty(); }

  // Every field taken from a finished transfer.
  static WebData FromTransfer(const platform::HttpTransfer& transfer);
  // A direct cache read: url = path, bytes = data, no error. The text holds the same bytes, so
  // a requester that reads text gets the file in either case.
  static WebData FromFile(std::string path, std::vector<std::uint8_t> data);
};

}  // namespace sparescope::net
