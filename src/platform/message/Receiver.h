#pragma once
// The named handlers of one component. A component holds a Receiver (as a member or a base),
// registers its handlers by method name, and is then reachable by Send, a MessageBus or an
// Invoker. Those only keep weak references: a destroyed Receiver is never called again, and
// its pending delayed invocations are dropped.

#include "platform/message/Message.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sparescope::platform {

using Handler = std::function<void(const MessageArg&)>;

namespace detail {
struct HandlerTable {
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, Handler, NameHash, std::equal_to<>> handlers;
};
}  // namespace detail

class Receiver {
 public:
  Receiver() : table(std::make_shared<detail::HandlerTable>()) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Registers (or replaces) the handler of name.
  void On(std::string name, Handler handler);
  // A handler that ignores the argument.
  void On(std::string name, std::function<void()> handler);
  void Off(std::string_view name);
  bool Handles(std::string_view name) const;

 private:
  friend class MessageBus;
  friend class Invoker;
  friend bool Send(Receiver&, std::string_view, const MessageArg&, Delivery);
  std::shared_ptr<detail::HandlerTable> table;
};

// Calls target's handler of name with arg, synchronously. Returns true when a handler ran
// (also when it threw: the exception is caught and logged as "SendMessage <name> failed: " +
// its message, and never leaves Send). Without a handler: false, and with Delivery::Required
// the line "SendMessage <name> has no receiver!".
bool Send(Receiver& target, std::string_view name, const MessageArg& arg = {},
          Delivery delivery = Delivery::Required);
inline bool Send(Receiver& target, std::string_view name, Delivery delivery) {
  return Send(target, name, MessageArg{}, delivery);
}

namespace detail {
// Runs one handler of table (kept alive for the call); false when it has none for name.
bool Dispatch(const std::shared_ptr<HandlerTable>& table, std::string_view name,
              const MessageArg& arg);
void LogNoReceiver(std::string_view name);
}  // namespace detail

}  // namespace sparescope::platform
