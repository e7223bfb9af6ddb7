/*
 * Builds BVHs on a worker thread and hands them to colliders on the caller's thread. The job list
 * is shared without a lock: the release store to finished, paired with the acquire load in Done(),
 * makes the worker's results visible before Install() reads them.
 */
#include "platform/spatial/BvhPrebuild.h"

#include "platform/spatial/Physics.h"

#include <unordered_map>
#include <unordered_set>

namespace sparescope::platform {

namespace {

// Calls visit(collider) for every collider with a mesh at or below node.
template <typename Visit>
void ForEachCollider(Node& node, Visit&& visit) {
  std::vector<Node*> pending{&node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (MeshCollider* collider = current->GetCollider(); collider && collider->mesh) {
      visit(*collider);
    }
    for (Node* child : current->Children()) {
      pending.push_back(child);
    }
  }
}

}  // namespace

BvhPrebuild::~BvhPrebuild() {
  Stop();
}

void BvhPrebuild::Stop() {
  // The worker checks this flag between jobs, so the join can last as long as one BVH build.
  cancelled.store(true, std::memory_order_relaxed);
  if (worker.joinable()) {
    worker.join();
  }
  built.clear();
  // Reset only after the join; earlier, the worker could miss the request and build on.
  cancelled.store(false, std::memory_order_relaxed);
  finished.store(true, std::memory_order_release);
}

void BvhPrebuild::Start(Scene& scene, NodeId root) {
  Stop();
  Node* node = scene.Get(root);
  if (!node) {
    return;
  }
  rootId = root;
  std::unordered_set<std::uint64_t> seen;
  ForEachCollider(*node, [&](MeshCollider& collider) {
    // The cache test comes first, so a mesh is marked seen only when a job is made. Three uncached
    // colliders sharing a mesh yield one job.
    if (!Physics::CachedBvh(collider) && seen.insert(collider.mesh->Id()).second) {
      built.push_back({collider.mesh, nullptr});
    }
  });
  if (built.empty()) {
    return;
  }
  // Must precede the thread's creation, or a quick worker's true could be overwritten and Done()
  // would stay false.
  finished.store(false, std::memory_order_release);
  // The worker owns the jobs' bvh fields until it sets finished; the vector itself is not
  // resized while it runs.
  worker = std::thread([this] {
    for (Job& job : built) {
      if (cancelled.load(std::memory_order_relaxed)) {
        break;
      }
      job.bvh = std::make_shared<const MeshBvh>(*job.mesh);
    }
    finished.store(true, std::memory_order_release);
  });
}

std::size_t BvhPrebuild::Install(Scene& scene) {
  if (!Done()) {
    return 0;
  }
  if (worker.joinable()) {
    worker.join();
  }
  std::size_t installed = 0;
  // Looked up afresh by id, since the node may have gone since Start(); the results are then
  // dropped.
  Node* node = scene.Get(rootId);
  if (node && !built.empty()) {
    std::unordered_map<std::uint64_t, const Job*> byMesh;
    for (const Job& job : built) {
      if (job.bvh) {
        byMesh.emplace(job.mesh->Id(), &job);
      }
    }
    ForEachCollider(*node, [&](MeshCollider& collider) {
      const auto found = byMesh.find(collider.mesh->Id());
      if (found == byMesh.end() || Physics::CachedBvh(collider)) {
        return;
      }
      const MeshBvh& bvh = *found->second->bvh;
      // The id matches even if the mesh was altered, so the version is compared too.
      if (bvh.MeshVersion() != collider.mesh->Version()) {
        return;  // changed since: built on demand
      }
      collider.cache = std::const_pointer_cast<MeshBvh>(found->second->bvh);
      // Counts colliders, not BVHs: three sharing one mesh add 3.
      ++installed;
    });
  }
  built.clear();
  return installed;
}

}  // namespace sparescope::platform
