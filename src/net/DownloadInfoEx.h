#pragma once
// One queued download of the download manager.

#include "net/TransferLimits.h"
#include "platform/http/HttpClient.h"
#include "platform/scene/Node.h"

#include <optional>
#include <string>

namespace sparescope::net {

struct DownloadInfoEx {
  // The URL to fetch; a "file:///" URL works as well.
  std::string fileName;
  // A copy in the cache may be used instead of the network.
  bool useCache = false;
  // The requester: the scene node whose receivers get the notification. Kept by id, so a
  // requester destroyed meanwhile is simply not found.
  platform::NodeId callbackObject = 0;
  // The name of the notification.
  std::string method;
  // The fields of a POST request; none for a GET.
  std::optional<platform::FormFields> form;
  // What the file is: its body limit is the manager's limit for that kind.
  FileKind kind = FileKind::Description;
};

}  // namespace sparescope::net
