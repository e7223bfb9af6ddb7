#pragma once
// Named notifications addressed to scene nodes: components attach their Receiver to the node
// they belong to, and senders address the node. One bus per screen.

#include "platform/message/Receiver.h"
#include "platform/scene/Node.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sparescope::platform {

class MessageBus {
 public:
  // Adds receiver to node's receivers (once; attaching again changes nothing). A destroyed
  // receiver leaves by itself.
  void Attach(const Node& node, Receiver& receiver);
  void Detach(const Node& node, Receiver& receiver);
  // Live receivers attached to node.
  std::size_t ReceiverCount(const Node& node) const;

  // Calls name on every receiver of node that handles it, in attach order; the node's active
  // flag does not matter. True when at least one handler ran. A null node, or nobody handling
  // the name, gives false and, with Delivery::Required, "SendMessage <name> has no receiver!".
  // Handler exceptions are logged and never leave Send (see platform::Send).
  bool Send(const Node* node, std::string_view name, const MessageArg& arg = {},
            Delivery delivery = Delivery::Required);
  // The same for node and every node below it, parents before children, children in order.
  bool Broadcast(const Node* node, std::string_view name, const MessageArg& arg = {},
                 Delivery delivery = Delivery::Required);

 private:
  using Entry = std::weak_ptr<detail::HandlerTable>;
  bool Deliver(const Node& node, std::string_view name, const MessageArg& arg);
  void SweepExpired();

  std::unordered_map<NodeId, std::vector<Entry>> receivers;
  std::size_t sweepAt = 64;
};

}  // namespace sparescope::platform
