#pragma once
// A valid gzip stream of `size` zero bytes, made in milliseconds whatever the size: one
// compressed mebibyte is repeated (each copy starts afresh after a full flush), so 4 GiB
// takes about 4 MB. Its trailer holds the size modulo 4 GiB, as gzip's does.

#include <cstdint>
#include <vector>

namespace sparescope::testing {

std::vector<std::uint8_t> ZeroBomb(std::uint64_t size);

}  // namespace sparescope::testing
