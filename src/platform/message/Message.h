#pragma once
// The argument of a named notification and whether a receiver must exist.

#include "platform/scene/Node.h"

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace sparescope::platform {

// A record passed by a notification (a transfer result, for instance). Shared, so passing it
// on or keeping it does not copy the record.
class Payload {
 public:
  Payload() = default;
  template <class T>
  static Payload Of(T value) {
    Payload payload;
    payload.value = std::make_shared<const std::any>(std::move(value));
    return payload;
  }
  bool HasValue() const { return value && value->has_value(); }
  // The record when it is a T, else null.
  template <class T>
  const T* Get() const {
    return value ? std::any_cast<T>(value.get()) : nullptr;
  }

 private:
  std::shared_ptr<const std::any> value;
};

// At most one argument. A Node* is only valid during the synchronous call.
using MessageArg = std::variant<std::monostate, bool, int, float, std::string, Node*, Payload>;

// The payload of arg as a T; throws std::invalid_argument when arg holds something else (a
// handler that throws is logged by the sender, so a wrong argument shows up as a log line).
template <class T>
const T& PayloadAs(const MessageArg& arg) {
  const Payload* payload = std::get_if<Payload>(&arg);
  const T* record = payload ? payload->Get<T>() : nullptr;
  if (!record) {
    throw std::invalid_argument("argument of the wrong type");
  }
  return *record;
}

enum class Delivery {
  Required,  // nobody handling the name is an error, logged as "SendMessage <name> has no
             // receiver!"
  Optional,  // nobody handling the name is fine
};

}  // namespace sparescope::platform
