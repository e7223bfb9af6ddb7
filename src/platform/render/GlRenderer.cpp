/*
 * Draws a scene through one or several cameras, into the bound framebuffer or an offscreen image,
 * and reads pictures back as RGBA bytes. The public calls check their arguments, reset the
 * statistics and hand each camera to Impl::DrawCamera, which does the actual pass. Blending, depth
 * writes and culling are tracked in one shared GlState, so changes to them during drawing go
 * through ApplyState. The clipping fields and the pixel scale are set per camera before the draw
 * list is collected, because the list calls back into Impl and reads them. A GL context must be
 * current for construction, drawing and destruction.
 */
#include "platform/render/GlRenderer.h"

#include "platform/log/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/ShaderPrograms.h"
#include "platform/render/ShadowPass.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace sparescope::platform {

namespace {

// Bounds offscreen images and framebuffer reads; Render does not check it. The error texts below
// spell the number out, so they have to change with it.
constexpr int MAX_IMAGE_SIZE = 8192;
constexpr glm::vec3 AMBIENT{0.28f, 0.28f, 0.30f};
constexpr float SHADOW_STRENGTH = 0.85f;

// The position in the table is the code a material stores, so the order must not change: 5 is
// GL_SRC_ALPHA and 10 is GL_ONE_MINUS_SRC_ALPHA. The index is not checked here; BindMaterial
// replaces codes outside 0 to 10 beforehand.
GLenum BlendFactor(int code) {
  static constexpr GLenum FACTORS[] = {GL_ZERO,
                                       GL_ONE,
                                       GL_DST_COLOR,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_SRC_ALPHA_SATURATE,
                                       GL_ONE_MINUS_SRC_ALPHA};
  return FACTORS[code];
}

// Material property names, made once: the material lookups take std::string, and a name past
// the small-string size would allocate on every material bind.
struct PropertyNames {
  const std::string COLOR{"_Color"};
  const std::string SHININESS{"_Shininess"};
  const std::string SPEC_COLOR{"_SpecColor"};
  const std::string GLOSSINESS{"_Glossiness"};
  const std::string METALLIC{"_Metallic"};
  const std::string CUTOFF{"_Cutoff"};
  const std::string SOURCE_BLEND{"_SrcBlend"};
  const std::string DESTINATION_BLEND{"_DstBlend"};
  const std::string Z_WRITE{"_ZWrite"};
  const std::string MAIN_TEXTURE{"_MainTex"};
  const std::string MATCAP_TEXTURE{"_MatCap"};
  const std::string ALPHA_TEST_KEYWORD{"_ALPHATEST_ON"};
  const std::string PREMULTIPLY_KEYWORD{"_ALPHAPREMULTIPLY_ON"};
};
const PropertyNames& Names() {
  static const PropertyNames names;
  return names;
}

}  // namespace

// The renderer's parts, and the sources its draw list asks. DrawCamera runs one camera pass:
// the draw list collected and batched, the shadow map when the flat mode is drawn and lit,
// then the batches in order with their programs and materials.
struct GlRenderer::Impl final : DrawSources {
  // Set as the constructor's last step, so it stays false after any early return there, and the
  // drawing calls then return false.
  bool ready = false;
  bool gles = false;
  // Members are destroyed in reverse order of declaration, so moving these fields changes the
  // order in which their GL objects are freed.
  ShaderPrograms programs;
  GpuResources resources;
  DrawList drawList;
  ShadowPass shadow;
  OffscreenTarget target;
  GLint maxSamples = 1;
  bool loggedWireframe = false;
  GlState state;
  // Raised once per camera drawn. A program whose passSet differs from it still holds the uniforms
  // of an earlier pass.
  std::uint64_t pass = 0;

  const DirectionalLight* light = nullptr;
  bool hasLight = false;
  // A copy taken by SetLight, read only while hasLight is true.
  DirectionalLight sceneLight;

  GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh, const Node& node,
                   RenderStats& stats) override {
    return resources.Upload(mesh, node, stats);
  }
  // Asks for the variant that fits the current pass, so SetClipping has to run before the list is
  // collected.
  bool ProgramUsable(ShaderKind kind) override { return programs.Get(kind, clipping) != nullptr; }
  // Whether the context has gl_ClipDistance, and whether the pass being drawn is clipped.
  bool clipDistanceAvailable = false;
  bool clipping = false;
  // Holds MAX_CLIP_PLANES usable planes whatever the camera's count is, as the shaders are handed
  // the full array.
  std::array<glm::vec4, MAX_CLIP_PLANES> clipPlanes{};

  // Borrowed from the caller of SetCoarseMeshes, so the map must outlive its use here. Null means
  // full meshes are drawn.
  const CoarseMeshes* coarse = nullptr;
  // The largest error, in pixels on screen, at which a coarse mesh may replace the full one.
  float coarsePixels = 2.0f;
  // Pixels per world unit at distance 1 (perspective) or anywhere (orthographic).
  float pixelsPerUnit = 0.0f;
  bool perspective = true;

  const std::shared_ptr<const Mesh>& DrawnMesh(const std::shared_ptr<const Mesh>& mesh,
                                               const Node& node, float distance,
                                               RenderStats& stats) override {
    if (!coarse) {
      return mesh;
    }
    const auto found = coarse->find(mesh->Id());
    if (found == coarse->end() || found->second.fullVersion != mesh->Version()) {
      return mesh;
    }
    const glm::mat3 world(node.WorldMatrix());
    // The longest axis gives the largest stretch along any of the three, so an unevenly scaled
    // node is judged by its worst axis.
    const float scale =
        std::max({glm::length(world[0]), glm::length(world[1]), glm::length(world[2])});
    float pixels = found->second.error * scale * pixelsPerUnit;
    if (perspective) {
      if (!(distance > 0.0f)) {
        return mesh;  // the camera is at or inside its box
      }
      pixels /= distance;
    }
    // Written as a negated <= so that a NaN also ends with the full mesh. The distance test above
    // is negated for the same reason.
    if (!(pixels <= coarsePixels)) {
      return mesh;
    }
    ++stats.coarseMeshes;
    // A reference into the caller's map, good until that entry is removed.
    return found->second.mesh;
  }

  void SetPassUniforms(Program& program, const glm::mat4& viewProjection, const glm::mat4& view,
                       const glm::vec3& cameraPosition, const glm::vec4& toCamera,
                       const glm::vec3& toLight, const glm::vec3& lightColor,
                       const glm::mat4& shadowViewProjection, float shadowStrength);
  void BindMaterial(const Program& program, const Material& material, ShaderKind kind,
                    bool transparentPass, bool shadowBound);
  void SetClipping(const Camera& camera);
  void EnableClipDistances(bool on);
  void DrawCaps(const glm::mat4& viewProjection, const glm::vec3& cameraPosition,
                const glm::vec4& toCamera, float hatchSpacing, RenderStats& stats);
  bool DrawCamera(const Scene& scene, const Camera& camera, int width, int height,
                  GLuint targetFramebuffer, bool wireframe, RenderStats& stats);
};

void GlRenderer::Impl::SetPassUniforms(Program& program, const glm::mat4& viewProjection,
                                       const glm::mat4& view, const glm::vec3& cameraPosition,
                                       const glm::vec4& toCamera, const glm::vec3& toLight,
                                       const glm::vec3& lightColor,
                                       const glm::mat4& shadowViewProjection,
                                       float shadowStrength) {
  // GL keeps uniform values with the program, so one upload per pass is enough even when drawing
  // switches away and back. The program must be in use when this is called, since glUniform acts
  // on the current one.
  if (program.passSet == pass) {
    return;
  }
  program.passSet = pass;
  glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(program.view, 1, GL_FALSE, glm::value_ptr(view));
  glUniformMatrix4fv(program.shadowViewProjection, 1, GL_FALSE,
                     glm::value_ptr(shadowViewProjection));
  glUniform3fv(program.cameraPosition, 1, glm::value_ptr(cameraPosition));
  glUniform4fv(program.toCamera, 1, glm::value_ptr(toCamera));
  glUniform3fv(program.toLight, 1, glm::value_ptr(toLight));
  glUniform3fv(program.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(program.ambient, 1, glm::value_ptr(AMBIENT));
  glUniform1f(program.shadowStrength, shadowStrength);
  // The four vec4 lie one after the other in the array, so a pointer to the first passes all 16
  // floats.
  if (clipping) {
    glUniform4fv(program.clipPlanes, MAX_CLIP_PLANES, glm::value_ptr(clipPlanes[0]));
  }
}

// Prepares the planes for one pass. Counts outside the range are clamped: 6 becomes 4, and -1
// becomes 0 and turns clipping off.
void GlRenderer::Impl::SetClipping(const Camera& camera) {
  const int count = std::clamp(camera.clipPlaneCount, 0, MAX_CLIP_PLANES);
  clipping = count > 0;
  for (int i = 0; i < MAX_CLIP_PLANES; ++i) {
    // An unused slot keeps everything: distance 1 everywhere.
    clipPlanes[static_cast<std::size_t>(i)] =
        i < count ? camera.clipPlanes[static_cast<std::size_t>(i)] : glm::vec4(0, 0, 0, 1);
  }
}

// Does nothing in discard mode, where GL's clip distances are not used. Otherwise it switches the
// four distances together, whatever the camera's count, which works because unused slots hold a
// plane that keeps everything.
void GlRenderer::Impl::EnableClipDistances(bool on) {
  if (programs.GetClipMode() != ClipMode::Distance) {
    return;
  }
  for (int i = 0; i < MAX_CLIP_PLANES; ++i) {
    if (on) {
      glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    } else {
      glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
  }
}

// Draws the opaque batches that a plane crosses a second time, with the cap program. It leaves
// that program in use and its own state applied, so the caller must bind program and material
// again. If the program cannot be had, the cuts stay open.
void GlRenderer::Impl::DrawCaps(const glm::mat4& viewProjection, const glm::vec3& cameraPosition,
                                const glm::vec4& toCamera, float hatchSpacing, RenderStats& stats) {
  Program* cap = programs.Get(ShaderKind::SectionCap);
  if (cap == nullptr) {
    return;
  }
  glUseProgram(cap->id);
  glUniformMatrix4fv(cap->viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3fv(cap->cameraPosition, 1, glm::value_ptr(cameraPosition));
  glUniform4fv(cap->toCamera, 1, glm::value_ptr(toCamera));
  glUniform4fv(cap->clipPlanes, MAX_CLIP_PLANES, glm::value_ptr(clipPlanes[0]));
  glUniform1f(cap->hatchSpacing, hatchSpacing);
  // Both faces: which ones are inside is the shader's to tell, from the normals.
  ApplyState(state, GlState{false, GL_ONE, GL_ZERO, true, false});
  const Material* bound = nullptr;
  for (const Batch& batch : drawList.Batches()) {
    // A closed surface no plane runs through shows no inside.
    if (batch.transparentPass || !batch.crossed) {
      continue;
    }
    // Batches of one material follow each other in the opaque list, so the colour is uploaded when
    // it changes instead of per batch.
    if (batch.material != bound) {
      const glm::vec4 color = batch.material->GetColor(Names().COLOR);
      glUniform4fv(cap->color, 1, glm::value_ptr(color));
      bound = batch.material;
    }
    resources.DrawBatch(batch, stats, false);
  }
}

// Uploads the material's uniforms, applies its blend, depth and cull state and binds its textures.
// The given program must already be in use. Texture unit 0 holds the main texture, unit 1 the
// matcap, and unit 2 is left alone because DrawCamera keeps the shadow map there.
void GlRenderer::Impl::BindMaterial(const Program& program, const Material& material,
                                    ShaderKind kind, bool transparentPass, bool shadowBound) {
  const PropertyNames& names = Names();
  const glm::vec4 color = material.GetColor(names.COLOR);
  glUniform4fv(program.color, 1, glm::value_ptr(color));
  GlState wanted;
  wanted.cull = kind != ShaderKind::DoubleSided && kind != ShaderKind::DoubleSidedTransparent;
  float alphaTest = 0.0f;
  float premultiply = 0.0f;
  switch (kind) {
    case ShaderKind::MatCap:
      glUniform1f(program.shininess, material.GetFloat(names.SHININESS, 0.2f));
      break;
    case ShaderKind::Specular:
      glUniform4fv(
          program.specColor, 1,
          glm::value_ptr(material.GetColor(names.SPEC_COLOR, glm::vec4(0.5f, 0.5f, 0.5f, 1))));
      glUniform1f(program.shininess, material.GetFloat(names.SHININESS, 0.078125f));
      break;
    case ShaderKind::Standard: {
      glUniform1f(program.glossiness, material.GetFloat(names.GLOSSINESS, 0.5f));
      glUniform1f(program.metallic, material.GetFloat(names.METALLIC, 0.0f));
      glUniform1f(program.cutoff, material.GetFloat(names.CUTOFF, 0.5f));
      alphaTest = material.IsKeywordEnabled(names.ALPHA_TEST_KEYWORD) ? 1.0f : 0.0f;
      premultiply = material.IsKeywordEnabled(names.PREMULTIPLY_KEYWORD) ? 1.0f : 0.0f;
      int source = material.GetInt(names.SOURCE_BLEND, 1);
      int destination = material.GetInt(names.DESTINATION_BLEND, 0);
      // One bad code resets both, so 5 with 11 becomes 1 with 0 and is drawn unblended. This check
      // also keeps BlendFactor inside its table.
      if (source < 0 || source > 10 || destination < 0 || destination > 10) {
        source = 1;
        destination = 0;
      }
      // One and zero would write the source colour unchanged, so blending is left off for that
      // pair. Codes 5 and 10 give ordinary alpha blending.
      wanted.blend = !(source == 1 && destination == 0);
      wanted.source = BlendFactor(source);
      wanted.destination = BlendFactor(destination);
      wanted.depthWrite = material.GetInt(names.Z_WRITE, 1) != 0;
      break;
    }
    case ShaderKind::DoubleSidedTransparent:
    case ShaderKind::TransparentDiffuse:
      wanted.blend = true;
      wanted.source = GL_SRC_ALPHA;
      wanted.destination = GL_ONE_MINUS_SRC_ALPHA;
      // Without depth writes, one transparent surface does not hide another drawn after it.
      wanted.depthWrite = false;
      break;
    default:
      break;
  }
  // A Standard material can reach this pass through its render queue while its _ZWrite is still 1,
  // so depth writes are turned off here for any kind.
  if (transparentPass) {
    wanted.depthWrite = false;
  }
  // Uploaded for kinds that leave them at 0 too, because a program keeps the values of the
  // material bound before.
  glUniform1f(program.alphaTest, alphaTest);
  glUniform1f(program.premultiply, premultiply);
  // Overrides the value from SetPassUniforms, which does not look at the kind: a Flat material
  // gets 0.85 when a shadow map was drawn, other materials get 0.
  glUniform1f(program.shadowStrength,
              kind == ShaderKind::Flat && shadowBound ? SHADOW_STRENGTH : 0.0f);
  ApplyState(state, wanted);

  glActiveTexture(GL_TEXTURE0);
  const GLuint main = resources.TextureFor(material.GetTexture(names.MAIN_TEXTURE));
  // Texture 0 means there is none to use, and the plain white one takes its place. The matcap
  // below has its own substitute.
  glBindTexture(GL_TEXTURE_2D, main != 0 ? main : resources.WhiteTexture());
  if (kind == ShaderKind::MatCap) {
    glActiveTexture(GL_TEXTURE1);
    const GLuint matcap = resources.TextureFor(material.GetTexture(names.MATCAP_TEXTURE));
    glBindTexture(GL_TEXTURE_2D, matcap != 0 ? matcap : resources.MatCapTexture());
    glActiveTexture(GL_TEXTURE0);
  }
}

// Runs one camera pass into targetFramebuffer. Returns false only when the viewport rounds to no
// pixels; an empty scene still clears the target and returns true.
bool GlRenderer::Impl::DrawCamera(const Scene& scene, const Camera& camera, int width, int height,
                                  GLuint targetFramebuffer, bool wireframe, RenderStats& stats) {
  // The viewport is given in fractions of the target: x = 0.25 on a width of 1000 starts at pixel
  // 250.
  const int viewX = static_cast<int>(std::lround(camera.viewport.x * static_cast<float>(width)));
  const int viewY = static_cast<int>(std::lround(camera.viewport.y * static_cast<float>(height)));
  const int viewWidth =
      static_cast<int>(std::lround(camera.viewport.z * static_cast<float>(width)));
  const int viewHeight =
      static_cast<int>(std::lround(camera.viewport.w * static_cast<float>(height)));
  // Leaving here also keeps the aspect ratio below from dividing by zero.
  if (viewWidth <= 0 || viewHeight <= 0) {
    return false;
  }
  ++pass;
  // Swept before Collect gathers GpuMesh pointers. Between collecting and drawing, a freed GPU
  // copy would leave a batch pointing at nothing.
  resources.Sweep();
  // Must come before Collect, whose question ProgramUsable depends on the clipping flag set here.
  SetClipping(camera);
  perspective = camera.projection == Projection::Perspective;
  // A view 1000 pixels high at 90 degrees shows 2 units at distance 1, so a unit covers 500 pixels
  // there and 50 at distance 10. An orthographic size of 5 gives 100 pixels at any distance. The
  // clamps keep the tangent finite and the divisor above zero.
  pixelsPerUnit =
      perspective
          ? static_cast<float>(viewHeight) /
                (2.0f * std::tan(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)) * 0.5f))
          : static_cast<float>(viewHeight) / (2.0f * std::max(camera.orthographicSize, 1e-6f));
  drawList.Collect(scene, camera, *this, stats);
  drawList.BuildBatches();
  // Uploaded once, ahead of both the shadow pass and the colour pass, which draw from the same
  // list.
  resources.UploadInstances(drawList.InstanceData());

  glm::vec3 toLight;
  glm::vec3 lightColor(0.0f);
  // A direction of length zero cannot be normalised and counts as no light. The stored direction
  // is the way the rays travel, hence the minus sign.
  if (hasLight && glm::length(sceneLight.direction) > 0.0f) {
    toLight = -glm::normalize(sceneLight.direction);
    lightColor = sceneLight.color * sceneLight.intensity;
  } else {
    // A headlight a little above and to the left of the eye, so faces facing the camera
    // are not all equally bright.
    const glm::mat3 axes(camera.worldMatrix);
    // Points from the scene back to the viewer, tilted along the camera's y and x axes. For an
    // unrotated camera this is (0.2, 0.35, -1) before it is normalised.
    toLight = glm::normalize(-glm::normalize(axes[2]) + 0.35f * glm::normalize(axes[1]) +
                             0.2f * glm::normalize(axes[0]));
    lightColor = glm::vec3(1.0f);
  }
  // Black light leaves the ambient term, and toLight still holds a usable direction. The shadow
  // pass below is skipped as well.
  if (!camera.lightOn) {
    lightColor = glm::vec3(0.0f);
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glm::mat4 shadowViewProjection(1.0f);
  bool shadowBound = false;
  const std::vector<Batch>& batches = drawList.Batches();
  // The shadow map costs an extra pass over the scene and is read by Flat materials alone, so it
  // is drawn only when such a batch exists. The headlight casts shadows too, as toLight is passed
  // on either way.
  if (camera.lightOn && std::any_of(batches.begin(), batches.end(), [](const Batch& batch) {
        return batch.kind == ShaderKind::Flat;
      })) {
    // On during the shadow pass as well, so the part of an object that is cut away casts no
    // shadow.
    EnableClipDistances(clipping);
    shadowBound = shadow.Render(drawList, programs, resources, state, toLight, shadowViewProjection,
                                stats, clipping ? clipPlanes.data() : nullptr);
  }
  EnableClipDistances(clipping);

  // Set after the shadow pass, which draws into a texture of its own.
  glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
  glViewport(viewX, viewY, viewWidth, viewHeight);
  // glClear ignores the viewport but obeys the scissor box. Without it, a camera covering part of
  // the target would wipe the pictures of the cameras before it.
  glScissor(viewX, viewY, viewWidth, viewHeight);
  glEnable(GL_SCISSOR_TEST);
  if (camera.clearFlags != ClearFlags::Nothing) {
    // glClear leaves depth untouched while depth writes are off, and a transparent batch of the
    // last pass may have left them off. The other fields are passed on unchanged.
    ApplyState(state, GlState{state.blend, state.source, state.destination, true, state.cull});
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (camera.clearFlags == ClearFlags::ColorAndDepth) {
      const glm::vec4& background = camera.backgroundColor;
      glClearColor(background.r, background.g, background.b, background.a);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    glClear(mask);
  }
  // Without a shadow map this unbinds the unit, so no map of an earlier pass stays there. Unit 0
  // is made active again afterwards.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, shadowBound ? shadow.Texture() : 0);
  glActiveTexture(GL_TEXTURE0);
  // GLES has no glPolygonMode, so wireframe has no effect there.
  if (wireframe && !gles) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }

  // Taken from the viewport instead of the target: the left half of an 800 x 600 window gives 400
  // / 600.
  const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const glm::mat4 view = camera.ViewMatrix();
  const glm::mat4 viewProjection = camera.ProjectionMatrix(aspect) * view;
  const glm::vec3 eye = camera.Position();
  // Parallel view rays: every point sees the camera in the same direction.
  const glm::vec4 toCamera(-camera.Forward(),
                           camera.projection == Projection::Orthographic ? 1.0f : 0.0f);
  const Program* current = nullptr;
  const Material* boundMaterial = nullptr;
  bool boundTransparent = false;
  // Starts true when there is nothing to fill: no planes, caps turned off, or lines drawn instead
  // of faces.
  bool capped = !clipping || !camera.capSections || (wireframe && !gles);
  for (const Batch& batch : batches) {
    // Opaque batches come first in the list, so the first transparent one marks the moment for the
    // caps. Drawn here, they are already in the picture when transparent surfaces blend over them.
    if (batch.transparentPass && !capped) {
      DrawCaps(viewProjection, eye, toCamera, camera.hatchSpacing, stats);
      capped = true;
      // DrawCaps changed the program and the GL state; forgetting the current program forces both
      // it and the material to be bound again.
      current = nullptr;
    }
    // Collect kept only kinds whose program is usable with this same clipping flag, so the lookup
    // can count on finding it.
    Program& program = programs.At(batch.kind, clipping);
    if (&program != current) {
      glUseProgram(program.id);
      SetPassUniforms(program, viewProjection, view, eye, toCamera, toLight, lightColor,
                      shadowViewProjection, shadowBound ? SHADOW_STRENGTH : 0.0f);
      current = &program;
      // Material uniforms belong to a program, so the same material has to be uploaded again after
      // a switch.
      boundMaterial = nullptr;
    }
    // The pass is part of the test because BindMaterial turns depth writes off for the transparent
    // one.
    if (batch.material != boundMaterial || batch.transparentPass != boundTransparent) {
      BindMaterial(program, *batch.material, batch.kind, batch.transparentPass, shadowBound);
      boundMaterial = batch.material;
      boundTransparent = batch.transparentPass;
      ++stats.materialChanges;
    }
    resources.DrawBatch(batch, stats, false);
  }
  // Reached when the list has no transparent batch to trigger the caps inside the loop.
  if (!capped) {
    DrawCaps(viewProjection, eye, toCamera, camera.hatchSpacing, stats);
  }
  // A program that does not write gl_ClipDistance gives undefined results while the distances are
  // enabled, so they must not stay on for whatever is drawn next.
  EnableClipDistances(false);

  if (wireframe && !gles) {
    // Polygon mode is state of the whole context; left on lines, it would affect later drawing
    // too.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
#ifndef NDEBUG
  // In debug builds only. GL holds errors until they are asked for, so one raised by code that ran
  // before this pass is reported here as well.
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    Log::Error("GlRenderer: GL error " + std::to_string(error) + " after drawing");
  }
#endif
  return true;
}

GlRenderer::GlRenderer() : impl(std::make_unique<Impl>()) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) {
    Log::Error("GlRenderer: no current GL context");
    return;
  }
  // Needed before the version test, as the two kinds of context have different minimums. The
  // version comes as ten times the major plus the minor number: desktop 3.2 gives 32 and is
  // refused, GLES 3.0 gives 30 and is accepted.
  impl->gles = !epoxy_is_desktop_gl();
  if (epoxy_gl_version() < 30 || (!impl->gles && epoxy_gl_version() < 33)) {
    Log::Error(std::string("GlRenderer: GL 3.3 core or GLES 3.0 needed, the context is ") +
               version);
    return;
  }
  impl->programs.SetGles(impl->gles);
  // Desktop GL has gl_ClipDistance in its core from 3.0 on, while GLES offers it through this
  // extension. Otherwise planes are applied by discarding fragments.
  impl->clipDistanceAvailable = !impl->gles || epoxy_has_gl_extension("GL_EXT_clip_cull_distance");
  impl->programs.SetClipMode(impl->clipDistanceAvailable ? ClipMode::Distance : ClipMode::Discard);
  impl->resources.Create();
  glGetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
  // Values of attributes a mesh does not have.
  glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
  glVertexAttrib2f(2, 0.0f, 0.0f);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view matrix mirrors z, which makes front faces clockwise on screen. GL's default of
  // counter-clockwise would cull the visible sides.
  glFrontFace(GL_CW);
  // The remembered state and the real one have to start out alike, because later changes are made
  // from the remembered one.
  impl->state = GlState{};
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  impl->ready = true;
}

// The members free their GL objects: the offscreen target, the shadow map, the GPU copies and
// the programs, in that order.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::Ready() const {
  return impl->ready;
}
bool GlRenderer::IsGles() const {
  return impl->gles;
}

// Copies the light, so the caller need not keep it. Null brings back the headlight that follows
// the camera; to have no light at all, a camera's lightOn is turned off.
void GlRenderer::SetLight(const DirectionalLight* light) {
  impl->hasLight = light != nullptr;
  if (light != nullptr) {
    impl->sceneLight = *light;
  }
}

// On GLES the wish is stored but has no effect when drawing, and the warning comes once per
// renderer.
void GlRenderer::SetWireframe(bool on) {
  if (on && impl->gles && !impl->loggedWireframe) {
    impl->loggedWireframe = true;
    Log::Warning("GlRenderer: wireframe is not available on GLES");
  }
  wireframe = on;
}

// Asking for clip distances on a context that lacks them quietly selects discarding; ClipDistances
// tells which one is in use.
void GlRenderer::UseClipDistances(bool on) {
  impl->programs.SetClipMode(on && impl->clipDistanceAvailable ? ClipMode::Distance
                                                               : ClipMode::Discard);
}

bool GlRenderer::ClipDistances() const {
  return impl->programs.GetClipMode() == ClipMode::Distance;
}

// Statistics are reset before the checks, so a refused call reports zeros and not the numbers of
// the last frame.
bool GlRenderer::Render(const Scene& scene, const Camera& camera, int targetWidth,
                        int targetHeight) {
  stats = RenderStats{};
  if (!impl->ready || targetWidth <= 0 || targetHeight <= 0) {
    return false;
  }
  GLint bound = 0;
  // The caller chooses the target by binding it. It is read here because the shadow pass binds
  // another framebuffer before the colour pass needs this one.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  return impl->DrawCamera(scene, camera, targetWidth, targetHeight, static_cast<GLuint>(bound),
                          wireframe, stats);
}

bool GlRenderer::RenderToImage(const Scene& scene, const Camera& camera, int width, int height,
                               std::vector<std::uint8_t>& rgba, int samples) {
  return RenderCameras(scene, &camera, 1, width, height, rgba, samples);
}

bool GlRenderer::RenderToImage(const Scene& scene, const std::vector<Camera>& cameras, int width,
                               int height, std::vector<std::uint8_t>& rgba, int samples) {
  return RenderCameras(scene, cameras.data(), cameras.size(), width, height, rgba, samples);
}

// The cameras draw into one shared target in the order given, so the clearFlags of a later one
// decide whether it replaces or overlays what is there. The statistics add up over them. After a
// refused size rgba is empty.
bool GlRenderer::RenderCameras(const Scene& scene, const Camera* cameras, std::size_t count,
                               int width, int height, std::vector<std::uint8_t>& rgba,
                               int samples) {
  stats = RenderStats{};
  rgba.clear();
  if (!impl->ready) {
    return false;
  }
  if (width < 1 || height < 1 || width > MAX_IMAGE_SIZE || height > MAX_IMAGE_SIZE) {
    Log::Error("GlRenderer: image size " + std::to_string(width) + "x" + std::to_string(height) +
               " outside 1..8192");
    return false;
  }
  // A request for 16 samples on a context with 8 gives 8, and 0 gives 1. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires.
  samples = std::clamp(samples, 1, std::max(impl->maxSamples, 1));
  if (!impl->target.Ensure(width, height, samples)) {
    return false;
  }
  bool drew = false;
  for (std::size_t index = 0; index < count; ++index) {
    // DrawCamera stands left of the || on purpose: the other way round, the first success would
    // keep the remaining cameras from being drawn.
    drew = impl->DrawCamera(scene, cameras[index], width, height, impl->target.Framebuffer(),
                            wireframe, stats) ||
           drew;
  }
  impl->target.ReadPixels(rgba);
  // False when no given camera had a viewport of at least one pixel. An empty list of cameras
  // counts as success.
  return drew || count == 0;
}

// Reads from the framebuffer currently bound for reading, starting at its lower left corner, and
// hands back opaque pixels with the top row first. On failure rgba is left empty.
bool GlRenderer::ReadFramebuffer(int width, int height, std::vector<std::uint8_t>& rgba) {
  rgba.clear();
  if (width < 1 || height < 1 || width > MAX_IMAGE_SIZE || height > MAX_IMAGE_SIZE) {
    Log::Error("GlRenderer: image size " + std::to_string(width) + "x" + std::to_string(height) +
               " outside 1..8192");
    return false;
  }
  // Clears errors left by earlier calls, so that the check after glReadPixels speaks of this read
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Rows are packed without padding, as rowBytes below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    Log::Error("GlRenderer: reading the framebuffer failed (GL error " + std::to_string(error) +
               ")");
    rgba.clear();
    return false;
  }
  // GL reads bottom row first; images are handed on top row first. The window's alpha is
  // whatever blending left there: the picture is opaque, as the window shows it.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Swaps rows in pairs from the outside in. With a height of 5, rows 0 and 4 and rows 1 and 3
  // change places and row 2 stays.
  for (int row = 0; row < height / 2; ++row) {
    auto top = rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
    auto bottom = rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * rowBytes);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
  }
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    rgba[i] = 255;
  }
  return true;
}

void GlRenderer::SetCoarseMeshes(const CoarseMeshes* meshes, float maxPixels) {
  impl->coarse = meshes;
  impl->coarsePixels = maxPixels;
}

// DrawCamera sweeps too, but only when something is drawn; this serves a caller that wants
// resources freed without rendering a frame.
void GlRenderer::ReleaseUnused() {
  if (impl->ready) {
    impl->resources.Sweep();
  }
}

std::size_t GlRenderer::CachedMeshCount() const {
  return impl->resources.MeshCount();
}

int GlRenderer::BuiltProgramCount() const {
  return impl->programs.BuiltCount();
}

}  // namespace sparescope::platform
