#include "net/WebData.h"

#include <utility>

namespace sparescope::net {

WebData WebData::FromTransfer(const platform::HttpTransfer& transfer) {
  WebData data;
  data.bytes = transfer.Body();
  data.text = transfer.Text();
  data.error = transfer.Error();
  data.url = transfer.Url();
  data.isHttpError = transfer.IsHttpError();
  data.isNetworkError = transfer.IsNetworkError();
  return data;
}

WebData WebData::FromFile(std::string path, std::vector<std::uint8_t> data) {
  WebData result;
  result.text.assign(data.begin(), data.end());
  result.bytes = std::move(data);
  result.url = std::move(path);
  return result;
}

}  // namespace sparescope::net
