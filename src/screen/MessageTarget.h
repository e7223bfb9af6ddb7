#pragma once
// Where the screen components send their named notifications: the screen's bus, and its scene
// to find the addressed node again when the notification goes out (a node that is gone by
// then is skipped).

#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"

#include <string_view>

namespace sparescope::screen {

struct MessageServices {
  platform::MessageBus& bus;
  platform::Scene& scene;
};

// Sends name with arg to the receivers of node id; a missing node or handler is fine.
inline bool SendOptional(const MessageServices& services, platform::NodeId id,
                         std::string_view name, const platform::MessageArg& arg = {}) {
  const platform::Node* node = id ? services.scene.Get(id) : nullptr;
  if (!node) {
    return false;
  }
  return services.bus.Send(node, name, arg, platform::Delivery::Optional);
}

}  // namespace sparescope::screen
