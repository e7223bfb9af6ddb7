#pragma once
// Preparing triangle meshes for fast drawing: welding equal vertices, ordering triangles for
// the vertex cache and vertices for fetching, cutting meshes into pieces whose indices fit in
// 16 bits, and simplified index lists for a coarser level of detail. Built on meshoptimizer.
// Every function takes a mesh that Mesh::IsValid() accepts; an invalid mesh is left as it is
// (the functions return false or an empty result), so unchecked data is safe to pass.

#include "platform/scene/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sparescope::platform {

// The largest vertex count whose indices all fit in 16 bits.
inline constexpr std::size_t MAX_SHORT_INDEX_VERTICES = 65535;

// Welds vertices equal in every array (position, normal, tangent, uv), drops vertices no
// triangle uses, then orders the triangles for the vertex cache and the vertices in the order
// the triangles first use them (WeldMesh, then OrderMesh). Bounds are recalculated. False
// (mesh unchanged) when the mesh is invalid.
bool OptimizeMesh(Mesh& mesh);
// The welding alone.
bool WeldMesh(Mesh& mesh);
// The ordering alone (for the vertex cache, then for fetching), on a welded mesh.
bool OrderMesh(Mesh& mesh);

// The mesh cut into pieces of at most maxVertices vertices each, keeping the triangle order;
// a mesh that already fits comes back as one piece (a copy). Invalid meshes give no piece.
std::vector<Mesh> SplitMesh(const Mesh& mesh, std::size_t maxVertices = MAX_SHORT_INDEX_VERTICES);

// The indices as 16-bit values when every one is below 65536; std::nullopt otherwise.
std::optional<std::vector<std::uint16_t>> ShortIndices(const std::vector<std::uint32_t>& indices);

// Indices of a simplified version of the mesh that keeps about ratio (0..1] of its
// triangles, moving no vertex further than maxError times the mesh's extent; the mesh's own
// indices when it cannot be simplified further, none for an invalid mesh.
std::vector<std::uint32_t> SimplifiedIndices(const Mesh& mesh, float ratio, float maxError = 0.01f);

}  // namespace sparescope::platform
