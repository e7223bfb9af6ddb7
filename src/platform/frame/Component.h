#pragma once
// A per-frame behaviour driven by a FrameLoop. Override what you need:
//   Awake()      once, when the component is added to the loop
//   Start()      once, before the component's first Update(), in the frame after it was added
//                (while it is disabled, Start() waits until it is enabled)
//   Update()     every frame while enabled
//   LateUpdate() every frame while enabled, after every Update(), delayed call and task
//   OnDestroy()  once, when the component is removed or the loop goes away
// An exception thrown by any of them is logged as "<Name()>.<method> failed: <message>" and the
// loop goes on.

#include "platform/log/Assert.h"

#include <string_view>

namespace sparescope::platform {

class FrameLoop;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}
  // The name in failure log lines.
  virtual std::string_view Name() const { return "Component"; }

  bool Enabled() const { return enabled; }
  void SetEnabled(bool value) { enabled = value; }
  bool Started() const { return started; }
  // Removed from its loop: it gets no further calls.
  bool Destroyed() const { return destroyed; }

  // The loop the component was added to; usable from Awake() on.
  FrameLoop& Loop() const {
    SPARESCOPE_ASSERT(loop, "Component::Loop(): the component is not in a frame loop");
    return *loop;
  }

 private:
  friend class FrameLoop;
  FrameLoop* loop = nullptr;
  bool enabled = true;
  bool started = false;
  bool destroyed = false;
};

}  // namespace sparescope::platform
