/*
 * Rewrites meshes into forms cheaper to store and draw: welded, reordered, split into pieces or
 * with fewer triangles. Welding and ordering change the mesh in place, both by building a table
 * from old to new vertex numbers and applying it to the indices and then to each attribute.
 * Splitting and simplifying leave their input alone and return new data. Meshes that fail
 * IsValid() are turned down before any index is followed.
 */
#include "platform/mesh/MeshPreparation.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

// Attributes the mesh lacks are left out of the comparison. Size and stride are equal because each
// attribute is a packed array of its own.
template <typename T>
void AddStream(std::vector<meshopt_Stream>& streams, const std::vector<T>& data) {
  if (!data.empty()) {
    streams.push_back({data.data(), sizeof(T), sizeof(T)});
  }
}

template <typename T>
void Remap(std::vector<T>& data, const std::vector<unsigned int>& remap, std::size_t uniqueCount) {
  if (data.empty()) {
    return;
  }
  std::vector<T> out(uniqueCount);
  meshopt_remapVertexBuffer(out.data(), data.data(), data.size(), sizeof(T), remap.data());
  data = std::move(out);
}

template <typename T>
void CopyVertex(const std::vector<T>& from, std::vector<T>& to, std::uint32_t index) {
  if (!from.empty()) {
    to.push_back(from[index]);
  }
}

}  // namespace

// Vertices merge only when their bytes match in every attribute present, so two corners at one
// position with different normals stay apart. Without indices no vertex is in use, and all of them
// are removed.
bool WeldMesh(Mesh& mesh) {
  if (!mesh.IsValid()) {
    return false;
  }
  const std::size_t vertexCount = mesh.positions.size();
  const std::size_t indexCount = mesh.indices.size();
  if (indexCount == 0) {
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.tangents.clear();
    mesh.uvs.clear();
    mesh.RecalculateBounds();
    mesh.MarkChanged();
    return true;
  }
  std::vector<meshopt_Stream> streams;
  AddStream(streams, mesh.positions);
  AddStream(streams, mesh.normals);
  AddStream(streams, mesh.tangents);
  AddStream(streams, mesh.uvs);
  // Vertices used by no triangle map to ~0u and are dropped by the remap.
  std::vector<unsigned int> remap(vertexCount);
  const std::size_t unique = meshopt_generateVertexRemapMulti(
      remap.data(), mesh.indices.data(), indexCount, vertexCount, streams.data(), streams.size());
  meshopt_remapIndexBuffer(mesh.indices.data(), mesh.indices.data(), indexCount, remap.data());
  Remap(mesh.positions, remap, unique);
  Remap(mesh.normals, remap, unique);
  Remap(mesh.tangents, remap, unique);
  Remap(mesh.uvs, remap, unique);
  // A dropped vertex may have lain outside the triangles, so the box is taken again from what is
  // left.
  mesh.RecalculateBounds();
  mesh.MarkChanged();
  return true;
}

// Triangles are ordered first for the vertex cache, then vertices by their first use in that
// order. The second step depends on the first: reordering triangles afterwards would scatter the
// vertex reads again.
bool OrderMesh(Mesh& mesh) {
  if (!mesh.IsValid()) {
    return false;
  }
  const std::size_t vertexCount = mesh.positions.size();
  const std::size_t indexCount = mesh.indices.size();
  if (indexCount == 0) {
    return true;
  }
  const std::vector<std::uint32_t> welded = mesh.indices;
  meshopt_optimizeVertexCache(mesh.indices.data(), welded.data(), indexCount, vertexCount);
  std::vector<unsigned int> fetch(vertexCount);
  const std::size_t used =
      meshopt_optimizeVertexFetchRemap(fetch.data(), mesh.indices.data(), indexCount, vertexCount);
  meshopt_remapIndexBuffer(mesh.indices.data(), mesh.indices.data(), indexCount, fetch.data());
  Remap(mesh.positions, fetch, used);
  Remap(mesh.normals, fetch, used);
  Remap(mesh.tangents, fetch, used);
  Remap(mesh.uvs, fetch, used);
  mesh.RecalculateBounds();
  mesh.MarkChanged();
  return true;
}

bool OptimizeMesh(Mesh& mesh) {
  return WeldMesh(mesh) && OrderMesh(mesh);
}

// Fills a piece triangle by triangle and closes it when the next one might not fit. With
// maxVertices 4, triangles (0,1,2), (2,1,3), (2,3,4) give a piece of four vertices and one of
// three; vertices 2 and 3 are copied into both. A limit below 3 could not hold a triangle and
// gives no pieces.
std::vector<Mesh> SplitMesh(const Mesh& mesh, std::size_t maxVertices) {
  std::vector<Mesh> pieces;
  if (!mesh.IsValid() || maxVertices < 3) {
    return pieces;
  }
  if (mesh.positions.size() <= maxVertices) {
    pieces.push_back(mesh);
    return pieces;
  }
  constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  // The number each source vertex has in the current piece, or NONE while the piece lacks it.
  std::vector<std::uint32_t> local(mesh.positions.size(), NONE);
  std::vector<std::uint32_t> touched;
  Mesh piece;
  const auto finish = [&]() {
    if (piece.indices.empty()) {
      return;
    }
    piece.RecalculateBounds();
    pieces.push_back(std::move(piece));
    piece = Mesh();
    // Only the entries this piece used are reset, so closing a piece does not cost a pass over the
    // whole mesh.
    for (std::uint32_t v : touched) {
      local[v] = NONE;
    }
    touched.clear();
  };
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    // A new vertex repeated within one triangle counts twice, which can close a piece early but
    // never overfill it. After finish() all three corners are new, and they fit as the limit is at
    // least 3.
    int fresh = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      fresh += local[mesh.indices[t + k]] == NONE ? 1 : 0;
    }
    if (piece.positions.size() + static_cast<std::size_t>(fresh) > maxVertices) {
      finish();
    }
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t v = mesh.indices[t + k];
      if (local[v] == NONE) {
        local[v] = static_cast<std::uint32_t>(piece.positions.size());
        touched.push_back(v);
        piece.positions.push_back(mesh.positions[v]);
        CopyVertex(mesh.normals, piece.normals, v);
        CopyVertex(mesh.tangents, piece.tangents, v);
        CopyVertex(mesh.uvs, piece.uvs, v);
      }
      piece.indices.push_back(local[v]);
    }
  }
  finish();
  return pieces;
}

// 65535 still fits and 65536 gives nullopt. An empty list gives an empty vector, not nullopt.
std::optional<std::vector<std::uint16_t>> ShortIndices(const std::vector<std::uint32_t>& indices) {
  std::vector<std::uint16_t> out;
  out.reserve(indices.size());
  for (std::uint32_t i : indices) {
    if (i > 0xFFFFu) {
      return std::nullopt;
    }
    out.push_back(static_cast<std::uint16_t>(i));
  }
  return out;
}

// The result indexes the mesh's own vertices, so its vertex data can be shared. It may stay above
// the target when maxError forbids further collapses.
std::vector<std::uint32_t> SimplifiedIndices(const Mesh& mesh, float ratio, float maxError) {
  if (!mesh.IsValid() || mesh.indices.empty()) {
    return {};
  }
  // clamp() would let NaN through, so a ratio that is not finite becomes 1 first. Ten triangles at
  // 0.25 then give 2 triangles, a target of 6 indices.
  const float clamped = std::clamp(std::isfinite(ratio) ? ratio : 1.0f, 0.0f, 1.0f);
  const std::size_t target =
      static_cast<std::size_t>(static_cast<double>(mesh.indices.size() / 3) * clamped) * 3;
  std::vector<std::uint32_t> out(mesh.indices.size());
  const std::size_t count = meshopt_simplify(
      out.data(), mesh.indices.data(), mesh.indices.size(), &mesh.positions[0].x,
      mesh.positions.size(), sizeof(glm::vec3), target, std::max(maxError, 0.0f), 0, nullptr);
  out.resize(count);
  return out;
}

}  // namespace sparescope::platform
