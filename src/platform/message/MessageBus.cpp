/*
 * Maps node ids to weak references to handler tables and passes each notification to the tables
 * found under the node's id. Send covers one node, Broadcast a whole subtree, and both go through
 * Deliver, which hands every live table to detail::Dispatch. Expired references are skipped when
 * reading and removed when lists change or when the map has grown enough for a sweep.
 */
#include "platform/message/MessageBus.h"

#include "platform/scene/Scene.h"

#include <algorithm>

namespace sparescope::platform {

namespace {
bool SameOwner(const std::weak_ptr<detail::HandlerTable>& a,
               const std::weak_ptr<detail::HandlerTable>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

void MessageBus::Attach(const Node& node, Receiver& receiver) {
  auto& list = receivers[node.Id()];
  std::erase_if(list, [](const Entry& entry) { return entry.expired(); });
  const Entry entry = receiver.table;
  if (std::none_of(list.begin(), list.end(),
                   [&](const Entry& other) { return SameOwner(other, entry); })) {
    list.push_back(entry);
  }
  // Nodes die without telling the bus; entries whose receivers all died are dropped now and
  // then, at a cost spread over the attachments.
  if (receivers.size() >= sweepAt) {
    SweepExpired();
    // The threshold follows what survived: 100 remaining nodes put the next sweep at 200, while 10
    // remaining nodes keep it at 64.
    sweepAt = std::max<std::size_t>(64, receivers.size() * 2);
  }
}

void MessageBus::Detach(const Node& node, Receiver& receiver) {
  const auto it = receivers.find(node.Id());
  if (it == receivers.end()) {
    return;
  }
  const Entry entry = receiver.table;
  std::erase_if(it->second,
                [&](const Entry& other) { return other.expired() || SameOwner(other, entry); });
  // A node without receivers gets no empty list, so the map size that triggers sweeps counts only
  // nodes with entries.
  if (it->second.empty()) {
    receivers.erase(it);
  }
}

std::size_t MessageBus::ReceiverCount(const Node& node) const {
  const auto it = receivers.find(node.Id());
  if (it == receivers.end()) {
    return 0;
  }
  return static_cast<std::size_t>(std::count_if(
      it->second.begin(), it->second.end(), [](const Entry& entry) { return !entry.expired(); }));
}

bool MessageBus::Deliver(const Node& node, std::string_view name, const MessageArg& arg) {
  const auto it = receivers.find(node.Id());
  if (it == receivers.end()) {
    return false;
  }
  // Locked up front: handlers may attach, detach or destroy receivers while the list is walked.
  std::vector<std::shared_ptr<detail::HandlerTable>> tables;
  for (const Entry& entry : it->second) {
    if (auto table = entry.lock()) {
      tables.push_back(std::move(table));
    }
  }
  bool handled = false;
  for (const auto& table : tables) {
    // Dispatch stands on the left of the ||, because the other way round the first success would
    // keep the remaining receivers from being called.
    handled = detail::Dispatch(table, name, arg) || handled;
  }
  return handled;
}

bool MessageBus::Send(const Node* node, std::string_view name, const MessageArg& arg,
                      Delivery delivery) {
  const bool handled = node && Deliver(*node, name, arg);
  if (!handled && delivery == Delivery::Required) {
    detail::LogNoReceiver(name);
  }
  return handled;
}

bool MessageBus::Broadcast(const Node* node, std::string_view name, const MessageArg& arg,
                           Delivery delivery) {
  bool handled = false;
  if (node) {
    // The subtree is taken by id before any handler runs, so a handler that destroys nodes
    // only stops delivery to the nodes it destroyed.
    Scene& scene = node->GetScene();
    std::vector<NodeId> order;
    std::vector<const Node*> stack{node};
    while (!stack.empty()) {
      const Node* each = stack.back();
      stack.pop_back();
      order.push_back(each->Id());
      // Children go on the stack in reverse so that the first child is popped first. For A with
      // children B and C, and D below B, the order becomes A, B, D, C.
      stack.insert(stack.end(), each->Children().rbegin(), each->Children().rend());
    }
    for (const NodeId id : order) {
      if (const Node* each = scene.Get(id)) {
        handled = Deliver(*each, name, arg) || handled;
      }
    }
  }
  if (!handled && delivery == Delivery::Required) {
    // Logged once for the whole subtree, and only if no node in it handled the name.
    detail::LogNoReceiver(name);
  }
  return handled;
}

void MessageBus::SweepExpired() {
  for (auto it = receivers.begin(); it != receivers.end();) {
    std::erase_if(it->second, [](const Entry& entry) { return entry.expired(); });
    it = it->second.empty() ? receivers.erase(it) : std::next(it);
  }
}

}  // namespace sparescope::platform
