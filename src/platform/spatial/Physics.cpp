#include "platform/spatial/Physics.h"

#include "platform/log/Log.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace sparescope::platform {

namespace {

// BVHs by mesh id, so that colliders sharing a mesh (reference copies) build it once. Holds
// no BVH alive: the colliders' cache slots do.
class BvhRegistry {
 public:
  std::shared_ptr<const MeshBvh> Get(const Mesh& mesh) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(mesh.Id());
    if (it != entries.end()) {
      auto bvh = it->second.lock();
      if (bvh && bvh->MeshVersion() == mesh.Version()) {
        return bvh;
      }
    }
    auto bvh = std::make_shared<const MeshBvh>(mesh);
    entries[mesh.Id()] = bvh;
    if (entries.size() >= sweepAt) {
      std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
      sweepAt = std::max<std::size_t>(64, 2 * entries.size());
    }
    return bvh;
  }

 private:
  std::mutex mutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<const MeshBvh>> entries;
  std::size_t sweepAt = 64;
};

BvhRegistry& Registry() {
  static BvhRegistry registry;
  return registry;
}

bool IsFinite(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      if (!std::isfinite(m[c][r])) {
        return false;
      }
    }
  }
  return true;
}

// The nearest hit on one collider, or nothing. worldRay has a unit direction.
std::optional<RaycastHit> CastCollider(Node& node, MeshCollider& collider, const Ray& worldRay,
                                       float maxDistance) {
  const Mesh& mesh = *collider.mesh;
  const glm::mat4& world = node.WorldMatrix();
  // A zero scale flattens the collider to nothing a ray can sensibly hit.
  if (glm::determinant(glm::mat3(world)) == 0.0f) {
    return std::nullopt;
  }
  const glm::mat4 toLocal = glm::inverse(world);
  if (!IsFinite(toLocal)) {
    return std::nullopt;
  }
  // The direction is moved but not renormalised: a distance t along the local ray is then the
  // same t along the world ray, so the limit and the result stay in world units whatever the
  // node's scale.
  const Ray localRay{glm::vec3(toLocal * glm::vec4(worldRay.origin, 1.0f)),
                     glm::vec3(toLocal * glm::vec4(worldRay.direction, 0.0f))};

  // Bounds first, so that colliders the ray does not reach never build their BVH. A BVH
  // already built knows the exact box; before that the mesh's own box is trusted, unless it
  // is empty although the mesh has triangles (bounds never computed): then only the BVH can
  // tell.
  auto bvh = Physics::CachedBvh(collider);
  const Bounds& box = bvh ? bvh->GetBounds() : mesh.bounds;
  if (!box.IsEmpty()) {
    if (!RayBoxEntry(localRay, box, maxDistance)) {
      return std::nullopt;
    }
  } else if (bvh || mesh.indices.size() < 3) {
    return std::nullopt;
  }
  if (!bvh) {
    bvh = Physics::ColliderBvh(collider);
  }
  const auto hit = bvh->Raycast(mesh, localRay, maxDistance);
  if (!hit) {
    return std::nullopt;
  }
  RaycastHit result;
  result.node = &node;
  result.distance = hit->distance;
  result.point = worldRay.At(hit->distance);
  result.triangleIndex = hit->triangle;
  result.barycentric = hit->barycentric;
  // Normals move with the inverse transpose; the face normal is never zero for a triangle
  // the BVH keeps, and the matrix is not singular.
  const glm::vec3 normal = glm::transpose(glm::mat3(toLocal)) * hit->faceNormal;
  const float length = glm::length(normal);
  result.normal = length > 0.0f && std::isfinite(length) ? normal / length : glm::vec3(0.0f);
  return result;
}

// Calls visit(node, collider) for every collider that takes part, parents before children.
template <typename Visit>
void ForEachCollider(Scene& scene, std::uint32_t layerMask, Visit&& visit) {
  std::vector<Node*> pending(scene.Roots().rbegin(), scene.Roots().rend());
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    // An inactive node hides its whole subtree.
    if (!node->ActiveSelf()) {
      continue;
    }
    MeshCollider* collider = node->GetCollider();
    if (collider && collider->enabled && collider->mesh &&
        ((layerMask >> node->Layer()) & 1u) != 0) {
      visit(*node, *collider);
    }
    const auto& children = node->Children();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

std::optional<Ray> PrepareRay(const Ray& ray) {
  auto normalized = NormalizedRay(ray);
  if (!normalized) {
    Log::Warning("Raycast: the ray has a zero or non-finite direction or origin");
  }
  return normalized;
}

bool Nearer(const RaycastHit& a, const RaycastHit& b) {
  return a.distance < b.distance || (a.distance == b.distance && a.node->Id() < b.node->Id());
}

}  // namespace

std::shared_ptr<const MeshBvh> Physics::CachedBvh(const MeshCollider& collider) {
  if (!collider.mesh || !collider.cache) {
    return nullptr;
  }
  // The slot belongs to the ray caster: whatever is in it was put there by ColliderBvh.
  auto bvh = std::static_pointer_cast<const MeshBvh>(collider.cache);
  if (bvh->MeshId() != collider.mesh->Id() || bvh->MeshVersion() != collider.mesh->Version()) {
    return nullptr;
  }
  return bvh;
}

std::shared_ptr<const MeshBvh> Physics::ColliderBvh(MeshCollider& collider) {
  if (!collider.mesh) {
    return nullptr;
  }
  if (auto bvh = CachedBvh(collider)) {
    return bvh;
  }
  auto bvh = Registry().Get(*collider.mesh);
  collider.cache = std::const_pointer_cast<MeshBvh>(bvh);
  return bvh;
}

std::optional<RaycastHit> Physics::Raycast(Scene& scene, const Ray& ray, float maxDistance,
                                           std::uint32_t layerMask) {
  const auto worldRay = PrepareRay(ray);
  if (!worldRay || !(maxDistance >= 0.0f)) {
    return std::nullopt;
  }
  std::optional<RaycastHit> best;
  ForEachCollider(scene, layerMask, [&](Node& node, MeshCollider& collider) {
    // Only hits nearer than the best so far matter; equal ones for the first-created rule.
    const float limit = best ? best->distance : maxDistance;
    auto hit = CastCollider(node, collider, *worldRay, limit);
    if (hit && (!best || Nearer(*hit, *best))) {
      best = hit;
    }
  });
  return best;
}

std::vector<RaycastHit> Physics::RaycastAll(Scene& scene, const Ray& ray, float maxDistance,
                                            std::uint32_t layerMask) {
  std::vector<RaycastHit> hits;
  const auto worldRay = PrepareRay(ray);
  if (!worldRay || !(maxDistance >= 0.0f)) {
    return hits;
  }
  ForEachCollider(scene, layerMask, [&](Node& node, MeshCollider& collider) {
    if (auto hit = CastCollider(node, collider, *worldRay, maxDistance)) {
      hits.push_back(*hit);
    }
  });
  std::sort(hits.begin(), hits.end(), Nearer);
  return hits;
}

std::optional<Physics::KeptStretch> Physics::KeptPart(const Ray& ray,
                                                      std::span<const glm::vec4> planes,
                                                      float maxDistance) {
  const auto unit = NormalizedRay(ray);
  if (!unit || !(maxDistance >= 0.0f)) {
    return std::nullopt;
  }
  KeptStretch kept{0.0f, maxDistance, -1};
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const glm::vec3 normal(planes[i]);
    const float at = glm::dot(normal, unit->origin) + planes[i].w;
    const float along = glm::dot(normal, unit->direction);
    if (along == 0.0f) {
      if (at < 0.0f) {
        return std::nullopt;  // runs parallel to the plane, on its cut side
      }
      continue;
    }
    const float crossing = -at / along;
    if (along > 0.0f) {
      if (crossing > kept.from) {
        kept.from = crossing;
        kept.enteredThrough = static_cast<int>(i);
      }
    } else {
      kept.to = std::min(kept.to, crossing);
    }
  }
  if (!(kept.from <= kept.to)) {
    return std::nullopt;
  }
  return kept;
}

std::optional<RaycastHit> Physics::RaycastKept(Scene& scene, const Ray& ray,
                                               std::span<const glm::vec4> planes, float maxDistance,
                                               std::uint32_t layerMask) {
  const auto unit = NormalizedRay(ray);
  if (planes.empty() || !unit) {
    return Raycast(scene, ray, maxDistance, layerMask);
  }
  const auto kept = KeptPart(*unit, planes, maxDistance);
  if (!kept) {
    return std::nullopt;
  }
  const Ray moved{unit->At(kept->from), unit->direction};
  std::optional<RaycastHit> hit = Raycast(scene, moved, kept->to - kept->from, layerMask);
  if (!hit) {
    return std::nullopt;
  }
  hit->distance += kept->from;
  if (kept->enteredThrough >= 0 && glm::dot(hit->normal, unit->direction) > 0.0f) {
    const glm::vec3 normal(planes[static_cast<std::size_t>(kept->enteredThrough)]);
    hit->point = moved.origin;
    hit->distance = kept->from;
    hit->normal = -glm::normalize(normal);
  }
  return hit;
}

}  // namespace sparescope::platform
