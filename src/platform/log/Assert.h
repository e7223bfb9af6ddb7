#pragma once
// Checks for programmer misuse. Active in every build type: a failed check logs its text
// (which names the function) and aborts.

#include "platform/log/Log.h"

#include <cstdlib>

#define SPARESCOPE_ASSERT(condition, message)                                \
  do {                                                                       \
    if (!(condition)) {                                                      \
      ::sparescope::platform::Log::Error(std::string("ASSERT: ") + message); \
      std::abort();                                                          \
    }                                                                        \
  } while (false)
