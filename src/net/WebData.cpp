/*
 * Fills a transfer's result record and reads its body back: both factories store the bytes through
 * SetBytes(), and Text() reads them through Bytes().
 */
#include "net/WebData.h"

#include <utility>

namespace sparescope::net {

const std::vector<std::uint8_t>& WebData::Bytes() const {
  // Static, so a record without a body can still return a reference that stays valid.
  static const std::vector<std::uint8_t> none;
  return bytes ? *bytes : none;
}

std::string_view WebData::Text() const {
  const std::vector<std::uint8_t>& body = Bytes();
  return {reinterpret_cast<const char*>(body.data()), body.size()};
}

void WebData::SetBytes(std::vector<std::uint8_t> data) {
  // Makes a new vector instead of changing the shared one, so copies keep their earlier body.
  bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
}

WebData WebData::FromTransfer(platform::HttpTransfer& transfer) {
  WebData data;
  data.SetBytes(transfer.TakeBody());
  data.error = transfer.Error();
  data.url = transfer.Url();
  data.isHttpError = transfer.IsHttpError();
  data.isNetworkError = transfer.IsNetworkError();
  return data;
}

WebData WebData::FromFile(std::string path, std::vector<std::uint8_t> data) {
  WebData result;
  result.SetBytes(std::move(data));
  result.url = std::move(path);
  return result;
}

}  // namespace sparescope::net
