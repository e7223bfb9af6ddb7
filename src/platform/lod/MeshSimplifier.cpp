/*
 * Reduces single meshes and, on a worker thread, the large meshes of a scene subtree. Start()
 * fills jobs before the thread exists, the worker writes one outcome into each job, and Result()
 * gathers them by mesh id once finished is true. The release store and acquire load of finished
 * make the worker's writes visible, so jobs needs no lock. Start() and Stop() join the worker
 * before they touch jobs.
 */
#include "platform/lod/MeshSimplifier.h"

#include <meshoptimizer.h>

#include <unordered_set>

namespace sparescope::platform {

namespace {

// An attribute the mesh lacks stays empty instead of becoming kept default elements. One that is
// present needs an element for each remap entry.
template <typename T>
std::vector<T> Remapped(const std::vector<T>& source, const std::vector<unsigned int>& remap,
                        std::size_t kept) {
  if (source.empty()) {
    return {};
  }
  std::vector<T> out(kept);
  meshopt_remapVertexBuffer(out.data(), source.data(), source.size(), sizeof(T), remap.data());
  return out;
}

}  // namespace

std::optional<CoarseMesh> Simplify(const Mesh& mesh, float targetRatio, float maxError) {
  if (!mesh.IsValid() || mesh.indices.size() < 3 || mesh.positions.empty()) {
    return std::nullopt;
  }
  // Both counts are cut to whole triangles: 100 indices give 99, and a ratio of 0.5 gives 49, cut
  // to 48.
  const std::size_t indexCount = mesh.indices.size() / 3 * 3;
  const std::size_t target =
      static_cast<std::size_t>(static_cast<double>(indexCount) * targetRatio) / 3 * 3;
  std::vector<unsigned int> indices(indexCount);
  float relativeError = 0.0f;
  const float* positions = &mesh.positions.front().x;
  indices.resize(meshopt_simplify(indices.data(), mesh.indices.data(), indexCount, positions,
                                  mesh.positions.size(), sizeof(glm::vec3), target, maxError, 0,
                                  &relativeError));
  // maxError can stop the simplifier short of the target. From 300 indices a result of 225 is
  // accepted, 228 is not.
  if (indices.empty() || indices.size() > indexCount * 3 / 4) {
    return std::nullopt;
  }
  // Only the vertices the remaining triangles use are kept.
  std::vector<unsigned int> remap(mesh.positions.size());
  const std::size_t kept = meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(),
                                                            indices.size(), mesh.positions.size());
  auto coarse = std::make_shared<Mesh>();
  coarse->indices.resize(indices.size());
  meshopt_remapIndexBuffer(coarse->indices.data(), indices.data(), indices.size(), remap.data());
  coarse->positions = Remapped(mesh.positions, remap, kept);
  coarse->normals = Remapped(mesh.normals, remap, kept);
  coarse->tangents = Remapped(mesh.tangents, remap, kept);
  coarse->uvs = Remapped(mesh.uvs, remap, kept);
  // The full mesh's box: the coarse one is sorted and culled where the full one is.
  coarse->bounds = mesh.bounds;
  // The simplifier's error is relative to the mesh's extent: 0.01 on a mesh 200 units across
  // becomes 2 units.
  const float scale = meshopt_simplifyScale(positions, mesh.positions.size(), sizeof(glm::vec3));
  return CoarseMesh{std::move(coarse), relativeError * scale, mesh.Version()};
}

CoarseMeshBuilder::~CoarseMeshBuilder() {
  Stop();
}

// The worker looks at cancelled between meshes, so the join can last as long as one Simplify()
// call.
void CoarseMeshBuilder::Stop() {
  cancelled.store(true, std::memory_order_relaxed);
  if (worker.joinable()) {
    worker.join();
  }
  jobs.clear();
  result.clear();
  collected = false;
  // Left set, this would end the next worker at its first job.
  cancelled.store(false, std::memory_order_relaxed);
  finished.store(true, std::memory_order_release);
}

void CoarseMeshBuilder::Start(const Scene& scene, NodeId root, std::size_t minTriangles,
                              float targetRatio, float maxError) {
  Stop();
  const Node* top = scene.Get(root);
  if (!top) {
    return;
  }
  std::unordered_set<std::uint64_t> seen;
  std::vector<const Node*> pending{top};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    const MeshHolder* holder = node->GetMeshHolder();
    // A mesh shared by several nodes gets one job, and the job's pointer keeps it alive for the
    // worker.
    if (holder && holder->mesh && holder->mesh->TriangleCount() >= minTriangles &&
        seen.insert(holder->mesh->Id()).second) {
      jobs.push_back({holder->mesh, std::nullopt});
    }
    for (const Node* child : node->Children()) {
      pending.push_back(child);
    }
  }
  if (jobs.empty()) {
    return;
  }
  // Cleared before the thread starts; done later, it could overwrite the true of a worker that had
  // already ended.
  finished.store(false, std::memory_order_release);
  // The vector is not resized while the worker runs; each job's result is its alone.
  worker = std::thread([this, targetRatio, maxError] {
    for (Job& job : jobs) {
      if (cancelled.load(std::memory_order_relaxed)) {
        break;
      }
      job.coarse = Simplify(*job.mesh, targetRatio, maxError);
    }
    finished.store(true, std::memory_order_release);
  });
}

const CoarseMeshes& CoarseMeshBuilder::Result() const {
  if (!collected && Done()) {
    collected = true;
    for (const Job& job : jobs) {
      if (job.coarse) {
        result.emplace(job.mesh->Id(), *job.coarse);
      }
    }
  }
  return result;
}

}  // namespace sparescope::platform
