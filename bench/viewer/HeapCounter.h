#pragma once
// Bytes held by C++ allocations of this program (operator new), and the most held since the
// last ResetHeapPeak(). Counted by replacing the global operator new and delete; in a build
// with AddressSanitizer the sanitizer's own allocator stays in place and nothing is counted.

#include <cstddef>

namespace sparescope::bench {

// False when the counting is not in this build.
bool HeapCounting();
std::size_t HeapNow();
std::size_t HeapPeak();
// The peak becomes the bytes held now.
void ResetHeapPeak();

}  // namespace sparescope::bench
