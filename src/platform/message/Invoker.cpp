/*
 * Delayed calls sit in a map under a rising serial number, and Update makes those that are due. An
 * entry holds a weak reference to the receiver's handler table, so cancelling and asking compare
 * tables, and the handler name is looked up only when the call is made. Update collects the due
 * serials first and finds each one again before calling, which lets handlers add and cancel calls
 * while it runs.
 */
#include "platform/message/Invoker.h"

#include "platform/log/Assert.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sparescope::platform {

namespace {
// Scaled time is a running sum of frame times; a call due at 1.0 must not wait a frame longer
// because sixty steps of 1/60 add up to 0.9999999.
constexpr double TIME_TOLERANCE = 1e-9;

// Compares ownership instead of locked pointers, so an entry whose table is already gone can still
// be compared.
bool SameOwner(const std::weak_ptr<detail::HandlerTable>& a,
               const std::shared_ptr<detail::HandlerTable>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

void Invoker::Add(Receiver& target, std::string name, double delaySeconds, double repeatSeconds) {
  Pending call;
  call.target = target.table;
  call.name = std::move(name);
  call.due = clock.Time() + std::max(0.0, delaySeconds);
  call.repeat = repeatSeconds;
  call.requestedFrame = clock.FrameCount();
  pending.emplace(nextSerial++, std::move(call));
}

void Invoker::Invoke(Receiver& target, std::string name, double delaySeconds) {
  Add(target, std::move(name), delaySeconds, 0.0);
}

void Invoker::InvokeRepeating(Receiver& target, std::string name, double delaySeconds,
                              double repeatSeconds) {
  SPARESCOPE_ASSERT(repeatSeconds > 0.0, "Invoker::InvokeRepeating(): repeat time must be > 0");
  Add(target, std::move(name), delaySeconds, repeatSeconds);
}

template <class Predicate>
void Invoker::EraseIf(Predicate predicate) {
  for (auto it = pending.begin(); it != pending.end();) {
    it = predicate(it->second) ? pending.erase(it) : std::next(it);
  }
}

void Invoker::CancelInvoke(const Receiver& target, std::string_view name) {
  EraseIf([&](const Pending& call) {
    return SameOwner(call.target, target.table) && call.name == name;
  });
}

void Invoker::CancelInvoke(const Receiver& target) {
  EraseIf([&](const Pending& call) { return SameOwner(call.target, target.table); });
}

bool Invoker::IsInvoking(const Receiver& target, std::string_view name) const {
  return std::any_of(pending.begin(), pending.end(), [&](const auto& entry) {
    return SameOwner(entry.second.target, target.table) && entry.second.name == name;
  });
}

bool Invoker::IsInvoking(const Receiver& target) const {
  return std::any_of(pending.begin(), pending.end(), [&](const auto& entry) {
    return SameOwner(entry.second.target, target.table);
  });
}

std::size_t Invoker::PendingCount() const {
  return static_cast<std::size_t>(
      std::count_if(pending.begin(), pending.end(),
                    [](const auto& entry) { return !entry.second.target.expired(); }));
}

void Invoker::Update() {
  EraseIf([](const Pending& call) { return call.target.expired(); });
  const double now = clock.Time();
  const std::int64_t frame = clock.FrameCount();
  std::vector<std::pair<double, std::uint64_t>> due;
  for (const auto& [serial, call] : pending) {
    // A delay of 0 requested in frame 10 is due at once by time, but the frame test holds it until
    // frame 11.
    if (call.due <= now + TIME_TOLERANCE && call.requestedFrame < frame) {
      due.emplace_back(call.due, serial);
    }
  }
  std::sort(due.begin(), due.end());
  for (const auto& [time, serial] : due) {
    const auto it = pending.find(serial);
    if (it == pending.end()) {
      continue;  // cancelled by an earlier handler
    }
    std::shared_ptr<detail::HandlerTable> target = it->second.target.lock();
    // Copied: the handler may cancel this very call, which erases the entry.
    const std::string name = it->second.name;
    // Moved on or erased before the handler runs, so the handler can cancel the repetition or
    // request the same name again. With due 1.0, repeat 0.5 and now 2.2, floor(1.2 / 0.5) + 1 = 3
    // periods give 2.5. A call let through early by the tolerance yields -1, raised to 0, and
    // moves one period.
    if (it->second.repeat > 0.0) {
      Pending& call = it->second;
      call.due += (std::max(0.0, std::floor((now - call.due) / call.repeat)) + 1.0) * call.repeat;
    } else {
      pending.erase(it);
    }
    // An earlier handler in this loop destroyed the receiver; a repeating entry stays until the
    // next Update sweeps it.
    if (!target) {
      continue;
    }
    if (!detail::Dispatch(target, name, MessageArg{})) {
      detail::LogNoReceiver(name);
    }
  }
}

}  // namespace sparescope::platform
