// Feeds arbitrary bytes to the binary model reader, as a raw model buffer and, when they start
// like a gzip stream, through the gzip container with the product's own bound on the
// decompressed size, so a bomb costs what it costs the viewer. Every record delivered
// must be whole: arrays of the sizes its counts and flags name and, unless asked to keep
// them, indices below the vertex count. Anything else stops the run.

#include "FuzzCheck.h"

#include "formats/ModelReader.h"
#include "formats/QVLT_bin.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace sparescope::formats;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckMesh(const MeshRecord& m, IndexCheck check) {
  const auto n = static_cast<size_t>(m.vertexCount);
  Check(m.vertexCount >= 0 && m.triangleCount >= 0);
  Check(m.positions.size() == n);
  Check(m.normals.size() == ((m.flags & MESH_NORMALS) ? n : 0));
  Check(m.tangents.size() == ((m.flags & MESH_TANGENTS) ? n : 0));
  Check(m.uv.size() == ((m.flags & MESH_UV) ? n : 0));
  Check(m.indices.size() == 3 * static_cast<size_t>(m.triangleCount));
  if (check == IndexCheck::Reject) {
    Check(m.IndicesInRange());
  }
}

void ReadAll(ModelReader& reader, IndexCheck check) {
  size_t lastOffset = reader.Offset();
  while (auto record = reader.Next()) {
    Check(reader.Offset() > lastOffset);
    lastOffset = reader.Offset();
    if (const auto* mesh = std::get_if<MeshRecord>(&*record)) {
      CheckMesh(*mesh, check);
    }
  }
  Check(reader.Stopped());
  Check(reader.Stop().reason != ReadStopReason::BadRecord || !reader.Stop().message.empty());
}

void ReadBuffer(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < 7) {
    return;
  }
  for (IndexCheck check : {IndexCheck::Reject, IndexCheck::Keep}) {
    ModelReader reader(buffer, check);
    ReadAll(reader, check);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  const std::span<const std::uint8_t> input(data, size);

  // An exact-size copy, so a read past the end is caught.
  QVLT_bin::SetBuffer(std::vector<std::uint8_t>(input.begin(), input.end()));
  try {
    QVLT_bin::ValidateBuffer();
  } catch (const FormatError&) {
    Check(size < 7);
  }
  ReadBuffer(QVLT_bin::GetBuffer());

  if (sparescope::platform::Gzip::IsGzip(input)) {
    QVLT_bin::ClearBuffer();
    const bool valid = QVLT_bin::SetBufferFromGZ(input);
    Check(!valid || QVLT_bin::GetBuffer().size() >= 7);
    if (QVLT_bin::GetBuffer().size() >= 7) {
      ModelReader& reader = QVLT_bin::OpenReader();
      ReadAll(reader, IndexCheck::Reject);
    }
  }
  QVLT_bin::ClearBuffer();
  return 0;
}
