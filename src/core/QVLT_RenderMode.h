#pragma once
// The five render modes; the values are the indices stored under "ShaderLevel".

namespace sparescope::core {

enum class QVLT_RenderMode { MatCap = 0, Legacy = 1, PBR = 2, DS = 3, FLAT = 4 };

}  // namespace sparescope::core
