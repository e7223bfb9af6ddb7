#pragma once
// The BVHs of a scene's mesh colliders built ahead, on a worker thread, so that the first ray
// cast after a model is loaded finds them ready instead of building them on the spot.
//
// Start() collects the distinct meshes of the colliders below a node (on the calling, main
// thread) and hands them to the worker, which builds one MeshBvh per mesh. The worker only
// reads the meshes: nobody may change them while it runs (the meshes of a built model are
// not changed; a mesh changed anyway, or a collider given another mesh, is simply not matched
// by Install and built on demand as before). Done() is true once every BVH is built; then
// Install() puts each into the cache slot of every collider below the node that still has
// that mesh, as Physics::ColliderBvh would. Destroying a prebuild (or starting another)
// stops the worker after the BVH it is building.

#include "platform/scene/Scene.h"
#include "platform/spatial/MeshBvh.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace sparescope::platform {

class BvhPrebuild {
 public:
  BvhPrebuild() = default;
  ~BvhPrebuild();
  BvhPrebuild(const BvhPrebuild&) = delete;
  BvhPrebuild& operator=(const BvhPrebuild&) = delete;

  // Starts building the BVHs of the colliders below root (root included) whose meshes have
  // none in their slots yet. Stops a prebuild still running first.
  void Start(Scene& scene, NodeId root);
  // Stops the worker and forgets what it built.
  void Stop();
  // Something was started and is not installed yet.
  bool Running() const { return worker.joinable() || !built.empty(); }
  // Every BVH started is built (true when nothing runs).
  bool Done() const { return finished.load(std::memory_order_acquire); }
  // After Done(): puts the BVHs into the colliders' slots and ends the prebuild. Returns the
  // number of colliders given one.
  std::size_t Install(Scene& scene);

 private:
  struct Job {
    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<const MeshBvh> bvh;  // written by the worker alone until finished
  };

  std::vector<Job> built;
  NodeId rootId = 0;
  std::thread worker;
  std::atomic<bool> finished{true};
  std::atomic<bool> cancelled{false};
};

}  // namespace sparescope::platform
