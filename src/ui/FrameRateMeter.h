#pragma once
// Measures the frame rate over each updateFrequency seconds, with the frame-rate limit
// removed, and tells the memory the application's own objects hold.

#include "platform/frame/Component.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sparescope::ui {

class FrameRateMeter : public platform::Component {
 public:
  // Bytes in use by the application's allocations; the default asks the C allocator.
  using MemorySource = std::function<std::uint64_t()>;

  explicit FrameRateMeter(MemorySource memory = {});

  float updateFrequency = 1.0f;  // seconds
  int frames = 0;
  float elapsedTime = 0.0f;
  float frameRate = 0.0f;
  std::string freeMem;
  bool isIdle = false;
  bool showInBuild = true;

  // Removes the frame-rate limit (target -1, the platform default).
  void Awake() override;
  void Update() override;
  std::string_view Name() const override { return "FrameRateMeter"; }

  // Refreshes freeMem from the memory source.
  void GetFreeMem();
  // bytes with two decimals and its unit: "512.00bytes", "1024.00bytes", "2.00KB".
  static std::string FormatMemory(std::uint64_t bytes);
  // What the C allocator has handed out and not got back, in bytes.
  static std::uint64_t AllocatedBytes();

 private:
  MemorySource memory;
};

}  // namespace sparescope::ui
