#pragma once
// Simplified meshes for drawing while the view turns, made with meshoptimizer's simplifier.
//
// Simplify() keeps the mesh's vertices (positions, normals, uvs, tangents) that the fewer
// triangles still use, so a stand-in holds no more vertex data than it draws. It aims at
// targetRatio of the triangles without moving the surface by more than maxError times the
// mesh's extent; it gives nothing when it cannot save at least a quarter of them.
//
// CoarseMeshBuilder makes the stand-ins of every mesh drawn below a node with at least
// minTriangles triangles on a worker thread. The worker only reads the meshes: nobody may
// change them while it runs (a built model's meshes are not changed; a stand-in made from
// an older version of a mesh is never drawn for a newer one). Result() is for the main
// thread, after Done().

#include "platform/scene/CoarseMesh.h"
#include "platform/scene/Scene.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

namespace sparescope::platform {

std::optional<CoarseMesh> Simplify(const Mesh& mesh, float targetRatio, float maxError);

class CoarseMeshBuilder {
 public:
  CoarseMeshBuilder() = default;
  ~CoarseMeshBuilder();
  CoarseMeshBuilder(const CoarseMeshBuilder&) = delete;
  CoarseMeshBuilder& operator=(const CoarseMeshBuilder&) = delete;

  // Stops what runs, forgets what was made and starts on the meshes drawn below root.
  void Start(const Scene& scene, NodeId root, std::size_t minTriangles, float targetRatio,
             float maxError);
  void Stop();
  // The worker has ended (true when nothing was started).
  bool Done() const { return finished.load(std::memory_order_acquire); }
  // The stand-ins made, once Done(); empty before.
  const CoarseMeshes& Result() const;

 private:
  struct Job {
    std::shared_ptr<const Mesh> mesh;
    std::optional<CoarseMesh> coarse;  // written by the worker alone until finished
  };

  std::vector<Job> jobs;
  mutable CoarseMeshes result;
  mutable bool collected = false;
  std::thread worker;
  std::atomic<bool> finished{true};
  std::atomic<bool> cancelled{false};
};

}  // namespace sparescope::platform
