#pragma once
// Calls a receiver's handler by name after a delay, once or repeatedly. Delays run on the
// clock's scaled time, so a time scale of 0 holds every pending call. The frame loop calls
// Update() once per frame.

#include "platform/clock/Clock.h"
#include "platform/message/Receiver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sparescope::platform {

class Invoker {
 public:
  explicit Invoker(const Clock& clock) : clock(clock) {}
  Invoker(const Invoker&) = delete;
  Invoker& operator=(const Invoker&) = delete;

  // Calls name (no argument, Delivery::Required) once delaySeconds of scaled time have passed,
  // at the earliest in the next frame. Negative delays count as 0.
  void Invoke(Receiver& target, std::string name, double delaySeconds);
  // Calls name after delaySeconds, then every repeatSeconds (> 0) until cancelled. At most one
  // call per frame: periods missed in a long frame are dropped, the rhythm is kept.
  void InvokeRepeating(Receiver& target, std::string name, double delaySeconds,
                       double repeatSeconds);
  // Drops target's pending calls of name / all of target's pending calls.
  void CancelInvoke(const Receiver& target, std::string_view name);
  void CancelInvoke(const Receiver& target);
  bool IsInvoking(const Receiver& target, std::string_view name) const;
  bool IsInvoking(const Receiver& target) const;
  // Pending calls of live receivers.
  std::size_t PendingCount() const;

  // Makes the calls that are due, earliest first (equal times in request order). Calls
  // requested or cancelled by a handler take effect at once, but a new call never runs in the
  // Update that requested it. Calls for destroyed receivers are dropped silently.
  void Update();

 private:
  struct Pending {
    std::weak_ptr<detail::HandlerTable> target;
    std::string name;
    double due = 0.0;
    double repeat = 0.0;  // 0: once
    std::int64_t requestedFrame = 0;
  };
  void Add(Receiver& target, std::string name, double delaySeconds, double repeatSeconds);
  template <class Predicate>
  void EraseIf(Predicate predicate);

  const Clock& clock;
  std::uint64_t nextSerial = 1;
  std::map<std::uint64_t, Pending> pending;
};

}  // namespace sparescope::platform
