#pragma once
// The largest model this build accepts: a model buffer, decompressed, of at most
// MODEL_LIMIT_BYTES bytes. Every reader of model bytes refuses a larger one, and so does a
// download of a model file. Set at configure time with -DSPARESCOPE_MODEL_LIMIT_BYTES=<n>;
// 1 GiB by default, 256 MiB when building for Android or iOS.

#include "BuildConfig.h"

#include <cstdint>

namespace sparescope::platform {

inline constexpr std::uint64_t MODEL_LIMIT_BYTES = config::MODEL_LIMIT_BYTES;

}  // namespace sparescope::platform
