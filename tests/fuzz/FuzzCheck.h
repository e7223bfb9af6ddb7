#pragma once
// FUZZ_CHECK(condition): stops the run with the condition's text and place when it does not
// hold, so a finding says which property broke. QuietLog and InputText: the start every
// target's input function shares.

#include "platform/log/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sparescope::fuzz {

// The log of the code under test stops writing to standard error (once), so a run does not
// print a line for every input.
inline void QuietLog() {
  static const bool quiet = [] {
    platform::Log::SetStderr(false);
    return true;
  }();
  (void)quiet;
}

// The input as text, its bytes unchanged.
inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace sparescope::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::sparescope::fuzz::Fail(#condition, __FILE__, __LINE__))
