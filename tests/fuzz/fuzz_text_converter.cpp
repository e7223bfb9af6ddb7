// Converts arbitrary text as a text model (factor 1) and, when the conversion succeeds, reads
// the produced buffer back with the binary record reader: every record must read whole, with
// no unsupported vertex arrays and every face index below its vertex count. Anything else
// stops the run.

#include "FuzzCheck.h"

#include "formats/ModelReader.h"
#include "formats/QVLT_txt.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

using namespace sparescope::formats;

void CheckBuffer(const std::vector<std::uint8_t>& buffer) {
  ModelReader reader(buffer);
  if (std::string_view(reader.Magic().data(), 3) != "QVL" || reader.Version() < 0 ||
      reader.Version() > 3) {
    std::abort();
  }
  while (auto record = reader.Next()) {
    if (const auto* mesh = std::get_if<MeshRecord>(&*record)) {
      if ((mesh->flags & (MESH_NORMALS | MESH_TANGENTS | MESH_UV)) != 0 ||
          !mesh->IndicesInRange()) {
        std::abort();
      }
    } else if (!std::holds_alternative<TransformRecord>(*record) &&
               !std::holds_alternative<ReferenceRecord>(*record)) {
      std::abort();
    }
  }
  if (reader.Stop().reason != ReadStopReason::EndOfData || reader.Offset() != buffer.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  QVLT_txt::buffer.clear();
  const std::string_view text = sparescope::fuzz::InputText(data, size);
  if (QVLT_txt::LoadText(text, 1)) {
    CheckBuffer(QVLT_txt::buffer);
  }
  return 0;
}
