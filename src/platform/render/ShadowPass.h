#pragma once
// The shadow map of the flat render mode: the depth of the opaque batches as seen from the
// light, in an orthographic box around their bounds, into a 2048 x 2048 depth texture that
// the flat lighting model compares against. Every call needs the renderer's context,
// destruction included.

#include "platform/render/DrawList.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/ShaderPrograms.h"

#include <epoxy/gl.h>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace sparescope::platform {

class ShadowPass {
 public:
  ShadowPass() = default;
  ~ShadowPass();
  ShadowPass(const ShadowPass&) = delete;
  ShadowPass& operator=(const ShadowPass&) = delete;

  // Draws list's opaque batches into the shadow map, the light shining along -toLight, and
  // sets shadowViewProjection to the light's view and projection. Leaves the shadow
  // framebuffer bound. False (draw without shadows) when the depth program cannot be built,
  // nothing opaque is drawn or the shadow framebuffer cannot be made (logged). With
  // clipPlanes (MAX_CLIP_PLANES of them, the unused ones (0, 0, 0, 1)), what they cut away
  // casts no shadow; the caller enables the clip distances the clip mode needs.
  bool Render(const DrawList& list, ShaderPrograms& programs, GpuResources& resources,
              GlState& state, const glm::vec3& toLight, glm::mat4& shadowViewProjection,
              RenderStats& stats, const glm::vec4* clipPlanes = nullptr);
  // The depth texture; 0 until a pass made it.
  GLuint Texture() const { return shadowTexture; }

 private:
  GLuint shadowFramebuffer = 0;
  GLuint shadowTexture = 0;
};

}  // namespace sparescope::platform
