/*
 * Keeps the GPU copies of meshes and textures, plus one buffer of per-instance floats, and issues
 * the instanced draws that read them. Create must run first, with the context current. Upload then
 * yields a cached entry per mesh, UploadInstances fills the shared instance buffer, and DrawBatch
 * points a mesh's vertex array at its batch's slice of that buffer and draws. Mesh entries hold
 * only weak references, so Sweep can free the GL objects of meshes that are gone.
 */
#include "platform/render/GpuResources.h"

#include "platform/log/Log.h"
#include "platform/render/Resources.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <type_traits>

namespace sparescope::platform {

// GpuMesh holds GL names without including GL.
static_assert(std::is_same_v<GLuint, unsigned int>);

namespace {

constexpr GLsizei INSTANCE_STRIDE = INSTANCE_FLOATS * sizeof(float);
// With 65,535 vertices the highest index is 65,534, so 0xFFFF, which GL ES can treat as a
// primitive restart, never occurs in a 16-bit buffer.
constexpr std::size_t MAX_SHORT_INDEXED_VERTICES = 65535;

}  // namespace

void GpuResources::Create() {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter needs mipmaps; with level 0 alone the texture would be incomplete
  // and would not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A MatCap material without its texture still shades by normal.
  defaultMatCap = Resources::LoadTexture(MATCAP_FRONTLIT);
  matcapTexture = TextureFor(defaultMatCap);
  glGenBuffers(1, &instanceBuffer);
}

// Entries of meshes that were never valid still have names of 0, which GL ignores on deletion.
// matcapTexture came out of the texture cache, so it is not deleted here.
GpuResources::~GpuResources() {
  for (auto& [id, gpu] : meshes) {
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(1, &gpu.vertexBuffer);
    glDeleteBuffers(1, &gpu.indexBuffer);
  }
  glDeleteTextures(1, &whiteTexture);
  glDeleteBuffers(1, &instanceBuffer);
}

// The returned pointer refers to the cache's own entry and is dead once Sweep erases it. It is
// never null: callers tell an undrawable mesh by its valid flag.
GpuMesh* GpuResources::Upload(const std::shared_ptr<const Mesh>& mesh, const Node& node,
                              RenderStats& stats) {
  GpuMesh& gpu = meshes[mesh->Id()];
  if (gpu.known && gpu.version == mesh->Version()) {
    return &gpu;
  }
  // An invalid mesh keeps its entry too, so it is checked and logged once per version.
  gpu.known = true;
  gpu.mesh = mesh;
  gpu.version = mesh->Version();
  gpu.valid = mesh->IsValid();
  // Buffers of an earlier valid version may still be there; a count of 0 keeps a stale one from
  // being used with them.
  gpu.indexCount = 0;
  if (!gpu.valid) {
    Log::Error("GlRenderer: mesh of node \"" + node.Name() + "\" has invalid data, not drawn");
    return &gpu;
  }
  // The names are made once and reused by later versions, which only replace the buffers'
  // contents.
  if (gpu.vao == 0) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vertexBuffer);
    glGenBuffers(1, &gpu.indexBuffer);
  }
  ++stats.meshUploads;
  const std::size_t count = mesh->positions.size();
  const std::size_t positionBytes = count * sizeof(glm::vec3);
  const std::size_t normalBytes = mesh->normals.size() * sizeof(glm::vec3);
  const std::size_t uvBytes = mesh->uvs.size() * sizeof(glm::vec2);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
  // One buffer holds three blocks in a row: all positions, then normals, then uvs. With 4 vertices
  // that have all three, normals start at byte 48, uvs at byte 96, and the size is 128.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positionBytes + normalBytes + uvBytes),
               nullptr, GL_STATIC_DRAW);
  if (positionBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positionBytes),
                    mesh->positions.data());
  }
  if (normalBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes),
                    static_cast<GLsizeiptr>(normalBytes), mesh->normals.data());
  }
  if (uvBytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(positionBytes + normalBytes),
                    static_cast<GLsizeiptr>(uvBytes), mesh->uvs.data());
  }
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (normalBytes > 0) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(positionBytes));
  } else {
    // The vertex array may be left from a version that had normals; if still enabled, the
    // attribute would read at an outdated offset.
    glDisableVertexAttribArray(1);
  }
  if (uvBytes > 0) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(positionBytes + normalBytes));
  } else {
    glDisableVertexAttribArray(2);
  }
  // Locations 3 to 9 advance once per instance. Their pointers are left to DrawBatch, since they
  // depend on where a batch starts.
  for (GLuint location = 3; location <= 9; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  // The vertex array records this binding, so it must be made while gpu.vao is bound; DrawBatch
  // relies on it and binds no index buffer itself.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
  // A valid mesh's indices all name a position: with at most 65,535 of them, every index
  // fits in 16 bits, which halves the index buffer.
  gpu.shortIndices = count <= MAX_SHORT_INDEXED_VERTICES;
  if (gpu.shortIndices) {
    const std::vector<std::uint16_t> shortIndices(mesh->indices.begin(), mesh->indices.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(shortIndices.size() * sizeof(std::uint16_t)),
                 shortIndices.empty() ? nullptr : shortIndices.data(), GL_STATIC_DRAW);
  } else {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                 mesh->indices.empty() ? nullptr : mesh->indices.data(), GL_STATIC_DRAW);
  }
  glBindVertexArray(0);
  gpu.indexCount = static_cast<GLsizei>(mesh->indices.size());
  return &gpu;
}

// Returns 0, GL's name for no texture, for a null texture or one that is not an ImageTexture.
GLuint GpuResources::TextureFor(const std::shared_ptr<const Texture>& texture) {
  if (!texture) {
    return 0;
  }
  const auto* image = dynamic_cast<const ImageTexture*>(texture.get());
  if (image == nullptr) {
    return 0;
  }
  // Keyed by address: the same address may be a new texture once the old one is gone, which
  // the owner check catches. An ImageTexture never changes, so its version is always 1.
  return textures.Get(reinterpret_cast<std::uintptr_t>(texture.get()), 1,
                      {image->Width(), image->Height(), &image->Pixels(), image->Mipmaps()},
                      texture);
}

void GpuResources::UploadInstances(const std::vector<float>& instanceData) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const std::size_t bytes = instanceData.size() * sizeof(float);
  if (bytes > instanceCapacity) {
    // Grows at least twofold and never shrinks: from 1,000 bytes, a need of 1,200 gives 2,000, and
    // a need of 5,000 gives 5,000.
    instanceCapacity = std::max(bytes, instanceCapacity * 2);
  }
  // A fresh store each frame, so the driver need not wait for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instanceData.data());
  }
}

void GpuResources::DrawBatch(const Batch& batch, RenderStats& stats, bool shadowPass) {
  glBindVertexArray(batch.gpu->vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  // The batch's start goes into the attribute offsets because GL 3.3 and GLES 3.0 have no
  // base-instance draw. Each instance record begins with four columns of 4 floats, then three of
  // 3, so the second of those three starts at float 19, byte 76.
  const std::size_t base = static_cast<std::size_t>(batch.firstInstance) * INSTANCE_STRIDE;
  for (GLuint column = 0; column < 4; ++column) {
    glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                          reinterpret_cast<const void*>(base + column * 4 * sizeof(float)));
  }
  for (GLuint column = 0; column < 3; ++column) {
    glVertexAttribPointer(7 + column, 3, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                          reinterpret_cast<const void*>(base + (16 + column * 3) * sizeof(float)));
  }
  glDrawElementsInstanced(GL_TRIANGLES, batch.gpu->indexCount,
                          batch.gpu->shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr,
                          batch.count);
  if (shadowPass) {
    ++stats.shadowDrawCalls;
    return;
  }
  ++stats.drawCalls;
  stats.instances += batch.count;
  if (batch.count > 1) {
    ++stats.instancedDrawCalls;
  }
  // 36 indices drawn for 5 instances count as 12 * 5 = 60 triangles.
  stats.triangles += static_cast<std::uint64_t>(batch.gpu->indexCount / 3) *
                     static_cast<std::uint64_t>(batch.count);
}

void GpuResources::Sweep() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.mesh.expired()) {
      // The GL names live only in the entry, so they must be deleted before it is erased.
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vertexBuffer);
      glDeleteBuffers(1, &it->second.indexBuffer);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  textures.ReleaseExpired();
}

}  // namespace sparescope::platform
