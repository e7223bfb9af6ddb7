/*
 * Counts frames and unscaled time in Update until a measuring period is full, then publishes the
 * rate and starts over; memory is read only when GetFreeMem is called.
 */
#include "ui/FrameRateMeter.h"

#include <malloc.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

FrameRateMeter::FrameRateMeter(MemorySource source) : memory(std::move(source)) {
  if (!memory) {
    memory = &FrameRateMeter::AllocatedBytes;
  }
}

void FrameRateMeter::Awake() {
  frames = 0;
  Loop().SetTargetFrameRate(-1);
}

void FrameRateMeter::Update() {
  // While idle, the partly filled period is kept and continues afterwards.
  if (isIdle) {
    return;
  }
  ++frames;
  elapsedTime += static_cast<float>(Loop().GetClock().UnscaledDeltaTime());
  if (elapsedTime >= updateFrequency) {
    // Divides by the nominal period, not the time really elapsed: 90 frames with updateFrequency 2
    // give 45.
    frameRate = static_cast<float>(frames) / updateFrequency;
    frames = 0;
    elapsedTime = 0.0f;
  }
}

void FrameRateMeter::GetFreeMem() {
  freeMem = FormatMemory(memory());
}

std::string FrameRateMeter::FormatMemory(std::uint64_t bytes) {
  char text[64];
  if (bytes > 1024) {
    std::snprintf(text, sizeof text, "%.2fKB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.2fbytes", static_cast<double>(bytes));
  }
  return text;
}

std::uint64_t FrameRateMeter::AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator replaces malloc's, whose statistics then stay at zero.
  return static_cast<std::uint64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  // Large blocks that malloc maps separately are counted in hblkhd and not in uordblks, so both
  // are added.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#else
  // Without these statistics the figure is 0, shown as "0.00bytes".
  return 0;
#endif
}

}  // namespace sparescope::ui
