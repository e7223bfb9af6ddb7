/*
 * Renders scene depth from the light in three stages. First it gets the depth program and merges
 * the world bounds of the opaque meshes, so a frame with nothing to cast leaves before any GL
 * object is made. The texture and framebuffer are then created on the first successful pass and
 * kept in the members for later ones. Last, a light camera is fitted to the bounds and the opaque
 * batches are drawn. Each false return comes before shadowViewProjection is written, so the
 * caller's matrix is then unchanged.
 */
#include "platform/render/ShadowPass.h"

#include "platform/log/Log.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

constexpr int SHADOW_MAP_SIZE = 2048;

}  // namespace

ShadowPass::~ShadowPass() {
  // GL ignores the name 0, so a pass that never made its objects can be destroyed too.
  glDeleteTextures(1, &shadowTexture);
  glDeleteFramebuffers(1, &shadowFramebuffer);
}

bool ShadowPass::Render(const DrawList& list, ShaderPrograms& programs, GpuResources& resources,
                        GlState& state, const glm::vec3& toLight, glm::mat4& shadowViewProjection,
                        RenderStats& stats, const glm::vec4* clipPlanes) {
  Program* depthProgram = programs.Get(ShaderKind::ShadowDepth, clipPlanes != nullptr);
  if (depthProgram == nullptr) {
    return false;
  }
  Bounds bounds;
  for (const DrawItem& item : list.OpaqueItems()) {
    // An item whose mesh has expired adds nothing to the bounds.
    if (const auto mesh = item.gpu->mesh.lock()) {
      bounds.Encapsulate(mesh->bounds.Transformed(item.node->WorldMatrix()));
    }
  }
  if (bounds.IsEmpty()) {
    return false;
  }
  if (shadowFramebuffer == 0) {
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With the compare mode on, a sampler returns the result of the depth test instead of the
    // stored depth.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are both switched off for this
    // framebuffer.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Error("GlRenderer: shadow map framebuffer incomplete; drawing without shadows");
      glDeleteFramebuffers(1, &shadowFramebuffer);
      glDeleteTextures(1, &shadowTexture);
      // Zeroed names make the next call try again and keep the destructor from deleting them
      // twice.
      shadowFramebuffer = 0;
      shadowTexture = 0;
      return false;
    }
  }
  const glm::vec3 center = bounds.Center();
  // The floor keeps the box from having zero width when the bounds are a single point, which would
  // divide by zero in glm::ortho.
  const float radius = std::max(glm::length(bounds.Extents()), 1e-3f);
  // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
  // light takes z instead of y.
  const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  // With a unit toLight and radius 10, the eye is 20 from the centre. The sphere around the bounds
  // then spans depths 10 to 30, inside the planes at 5 and 35.
  const glm::mat4 view = glm::lookAt(center + toLight * radius * 2.0f, center, up);
  const glm::mat4 projection =
      glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
  shadowViewProjection = projection * view;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
  glViewport(0, 0, SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
  // A scissor rectangle left on would limit the clear below as well as the drawing.
  glDisable(GL_SCISSOR_TEST);
  ApplyState(state, GlState{false, GL_ONE, GL_ZERO, true, false});
  glClear(GL_DEPTH_BUFFER_BIT);
  // Slope-scaled offset keeps lit faces from shadowing themselves.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  Program& program = *depthProgram;
  glUseProgram(program.id);
  glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
  if (clipPlanes != nullptr) {
    glUniform4fv(program.clipPlanes, MAX_CLIP_PLANES, glm::value_ptr(clipPlanes[0]));
  }
  for (const Batch& batch : list.Batches()) {
    if (!batch.transparentPass) {
      resources.DrawBatch(batch, stats, true);
    }
  }
  // The offset is global GL state and would shift the depth of whatever is drawn next.
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

}  // namespace sparescope::platform
