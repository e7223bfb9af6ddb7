/*
 * Stores handlers by name in a shared table and runs them for direct sends, the bus and the
 * invoker. All three go through detail::Dispatch, which keeps handler exceptions from reaching the
 * sender; the decision to log an unhandled name stays with the caller.
 */
#include "platform/message/Receiver.h"

#include "platform/log/Log.h"

#include <exception>

namespace sparescope::platform {

void Receiver::On(std::string name, Handler handler) {
  table->handlers.insert_or_assign(std::move(name), std::move(handler));
}

void Receiver::On(std::string name, std::function<void()> handler) {
  // Wrapped to take and ignore the argument, so the table holds a single handler type.
  On(std::move(name), Handler([handler = std::move(handler)](const MessageArg&) { handler(); }));
}

void Receiver::Off(std::string_view name) {
  const auto it = table->handlers.find(name);
  if (it != table->handlers.end()) {
    table->handlers.erase(it);
  }
}

bool Receiver::Handles(std::string_view name) const {
  return table->handlers.find(name) != table->handlers.end();
}

bool Send(Receiver& target, std::string_view name, const MessageArg& arg, Delivery delivery) {
  if (detail::Dispatch(target.table, name, arg)) {
    return true;
  }
  if (delivery == Delivery::Required) {
    detail::LogNoReceiver(name);
  }
  return false;
}

namespace detail {

bool Dispatch(const std::shared_ptr<HandlerTable>& table, std::string_view name,
              const MessageArg& arg) {
  if (!table) {
    return false;
  }
  const auto it = table->handlers.find(name);
  if (it == table->handlers.end()) {
    return false;
  }
  // A copy: the handler may replace or remove itself, or destroy its component, while it runs.
  const Handler handler = it->second;
  // The parameter is a reference, possibly to the Receiver's own pointer, which goes away if the
  // handler destroys that Receiver; this copy holds the table until the handler returns.
  const std::shared_ptr<HandlerTable> keepAlive = table;
  try {
    handler(arg);
  } catch (const std::exception& error) {
    Log::Error("SendMessage " + std::string(name) + " failed: " + error.what());
  } catch (...) {
    Log::Error("SendMessage " + std::string(name) + " failed: unknown error");
  }
  return true;
}

void LogNoReceiver(std::string_view name) {
  Log::Error("SendMessage " + std::string(name) + " has no receiver!");
}

}  // namespace detail
}  // namespace sparescope::platform
