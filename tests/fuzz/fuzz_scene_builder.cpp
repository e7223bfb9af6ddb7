// Feeds arbitrary bytes to the scene builder: as a raw model buffer and, when they start like
// a gzip stream, through the gzip container with the product's own bound on the decompressed
// size. Each buffer is built in one
// pass and step by step into fresh scenes. Both builds must agree, every mesh that reached the
// scene must be drawable (indices within its positions), and the statistics must add up.
// Anything else stops the run.

#include "FuzzCheck.h"

#include "core/GLB.h"
#include "core/QVLT_RenderMode.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace sparescope::formats;
using sparescope::core::GLB;
using sparescope::platform::Node;
using sparescope::platform::Scene;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

struct Summary {
  size_t nodes = 0;
  std::int64_t meshes = 0;
  std::int64_t verts = 0;
  std::int64_t sharedCount = 0;
  std::string error;

  bool operator==(const Summary&) const = default;
};

Summary Inspect(const Scene& scene) {
  std::vector<const Node*> pending(scene.Roots().begin(), scene.Roots().end());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* holder = node->GetMeshHolder()) {
      Check(holder->mesh != nullptr);
      Check(holder->mesh->IsValid());
      Check(holder->mesh->normals.size() == holder->mesh->positions.size());
      Check(node->GetRenderer() != nullptr && node->GetRenderer()->material != nullptr);
    }
    pending.insert(pending.end(), node->Children().begin(), node->Children().end());
  }
  Check(QVLT_bin::totalMeshes >= QVLT_bin::referenceMeshes && QVLT_bin::referenceMeshes >= 0);
  Check(QVLT_bin::totalVerts >= QVLT_bin::referenceVerts && QVLT_bin::referenceVerts >= 0);
  Check(QVLT_bin::totalTris >= QVLT_bin::referenceTris && QVLT_bin::referenceTris >= 0);
  for (const auto& [name, entry] : QVLT_bin::statistics) {
    Check(entry != nullptr);
    Check(entry->meshCount >= 0 && entry->vertexCount >= 0 && entry->triangleCount >= 0);
  }
  return {scene.NodeCount(), QVLT_bin::totalMeshes, QVLT_bin::totalVerts, QVLT_bin::sharedCount,
          QVLT_bin::buildError};
}

void BuildBoth(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < 7) {
    return;
  }
  Summary onePass;
  {
    Scene scene;
    QVLT_bin::SetScene(&scene);
    QVLT_bin::SetBuffer(std::vector<std::uint8_t>(buffer.begin(), buffer.end()));
    Check(QVLT_bin::BufferToScene(glm::quat(1, 0, 0, 0)));
    onePass = Inspect(scene);
    QVLT_bin::SetScene(nullptr);
  }
  {
    Scene scene;
    QVLT_bin::SetScene(&scene);
    QVLT_bin::SetBuffer(std::vector<std::uint8_t>(buffer.begin(), buffer.end()));
    QVLT_bin::BufferToSceneBegin(glm::quat(1, 0, 0, 0));
    std::string tag;
    size_t steps = 0;
    while (QVLT_bin::BufferToSceneIterate(tag)) {
      Check(tag.size() == 1 && tag != ".");
      ++steps;
      Check(steps <= buffer.size());
    }
    QVLT_bin::BufferToSceneEnd();
    Check(Inspect(scene) == onePass);
    QVLT_bin::SetScene(nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  const std::span<const std::uint8_t> input(data, size);
  // Vary the settings the builder reads by the input, so both collider choices and every
  // render mode are exercised.
  GLB::useMeshColliders = (size & 1) != 0;
  GLB::renderMode = static_cast<sparescope::core::QVLT_RenderMode>(size % 5);

  BuildBoth(input);
  if (sparescope::platform::Gzip::IsGzip(input)) {
    QVLT_bin::ClearBuffer();
    // A failing header check still leaves the decompressed buffer, which the builder reads.
    // It is built where it lies, in one pass, as the viewer builds it: a copy would double
    // what a large stream costs.
    QVLT_bin::SetBufferFromGZ(input);
    if (QVLT_bin::GetBuffer().size() >= 7) {
      Scene scene;
      QVLT_bin::SetScene(&scene);
      Check(QVLT_bin::BufferToScene(glm::quat(1, 0, 0, 0)));
      Inspect(scene);
      QVLT_bin::SetScene(nullptr);
    }
  }
  QVLT_bin::ClearBuffer();
  QVLT_mat::Init();  // drops the cached materials of the last build
  return 0;
}
