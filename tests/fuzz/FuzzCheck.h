#pragma once
// FUZZ_CHECK(condition): stops the run with the condition's text and place when it does not
// hold, so a finding says which property broke.

#include <cstdio>
#include <cstdlib>

namespace sparescope::fuzz {

[[noreturn]] inline void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace sparescope::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::sparescope::fuzz::Fail(#condition, __FILE__, __LINE__))
