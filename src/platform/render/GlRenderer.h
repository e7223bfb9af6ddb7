#pragma once
// Draws a Scene through a Camera with OpenGL 3.3 core or OpenGL ES 3.0, into the bound
// framebuffer (a window) or into an offscreen RGBA image.
//
// Materials name their shader (Material::shaderName); the renderer knows these names:
//   "QVLT/QVLT MatCap_NEW"  colour times the "_MatCap" texture looked up by view-space normal,
//                           "_Shininess" whitens its brightest part; needs no light
//   "Specular"              Blinn-Phong: "_SpecColor", "_Shininess" (exponent / 128)
//   "Standard"              metallic / glossiness ("_Metallic", "_Glossiness"); blending from
//                           "_SrcBlend", "_DstBlend" (factor codes 0 zero, 1 one, 2 dst colour,
//                           3 src colour, 4 1-dst colour, 5 src alpha, 6 1-src colour, 7 dst
//                           alpha, 8 1-dst alpha, 9 src alpha saturate, 10 1-src alpha),
//                           "_ZWrite", and the keywords "_ALPHATEST_ON" (discard below
//                           "_Cutoff", 0.5 by default), "_ALPHAPREMULTIPLY_ON"
//   "Ciconia Studio/Double Sided/Standard/Diffuse Bump"       diffuse, both faces lit
//   "Ciconia Studio/Double Sided/Transparent/Diffuse Bump2"   the same, alpha blended
//   "Flat With Shadows"     per-face shading, shadows from the light
//   "Transparent/Diffuse"   alpha blended diffuse
// Every shader takes the main colour "_Color" and the texture "_MainTex" (both optional).
// Another name is drawn with a lit diffuse default, logged once per name.
//
// Order: materials with a render queue up to 2500 first (grouped by shader, material and
// mesh), then the rest by queue and back to front by the distance of their bounds centre to
// the camera, without depth writes. A renderQueue of -1 means the shader's own (3000 for the
// blended shaders, 2000 for the others); the blended shaders never draw before 3000.
//
// Section planes (Camera::clipPlanes) cut every pass of that camera, the shadow map's
// included; objects wholly on a cut side are left out of the pass. With capSections, after the
// opaque batches each opaque batch that a plane runs through is drawn once more, only its
// triangles that face away from the eye (outside is where the normals point, so this holds
// for either winding), as the cut face would look (the material's colour, lit as facing the
// eye, hatched), at their own depth: what shows of them is where they are the nearest surface,
// which is where a cut opens the object (a double-sided material leaves its inside to this
// pass while clipped). That caps closed surfaces exactly, one draw per cut batch, in each
// object's own colour, and leaves the inside's depth in the depth buffer there; an open
// surface seen from behind through a cut is capped too.
//
// Every GL call needs the context the renderer was made in to be current, destruction
// included.

#include "platform/render/Camera.h"
#include "platform/scene/CoarseMesh.h"
#include "platform/scene/Scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {

// What the last Render or RenderToImage did; the shadow pass is counted apart.
struct RenderStats {
  int drawCalls = 0;            // draw calls of the camera's passes
  int instances = 0;            // objects drawn by those calls
  int instancedDrawCalls = 0;   // draw calls that drew more than one object
  std::uint64_t triangles = 0;  // triangles drawn, instances counted
  int materialChanges = 0;      // material state set (uniforms, textures, blend state)
  int shadowDrawCalls = 0;      // draw calls of the shadow map pass
  int skippedMeshes = 0;        // renderers skipped because their mesh data is invalid
  int meshUploads = 0;          // meshes uploaded (or uploaded again after a change)
  int coarseMeshes = 0;         // renderers drawn with a coarse stand-in of their mesh
};

class GlRenderer {
 public:
  // Needs a current GL 3.3 core or GLES 3.0 context; check Ready(). Each lighting model's
  // program is compiled when a frame first draws a material that uses it and kept from then
  // on. One that fails to compile or link is logged once with the driver's message, and its
  // materials are drawn with the default program (not at all when that one fails; a failed
  // shadow program leaves the shadows out).
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // False when the context is not GL 3.3 core or GLES 3.0 (logged); Render then draws nothing.
  bool Ready() const;
  bool IsGles() const;

  // The light of the scene; without one (or with a null one) the camera carries a headlight.
  void SetLight(const DirectionalLight* light);
  // While set, a mesh with a stand-in in meshes (made from its current version) is drawn with
  // the stand-in wherever that stays within maxPixels of the full surface on the screen, at
  // the mesh's nearest distance from the camera; null: every mesh is drawn in full. meshes
  // must stay unchanged while set.
  void SetCoarseMeshes(const CoarseMeshes* meshes, float maxPixels = 2.0f);
  // Draws polygons as lines (desktop GL only; logged once and ignored on GLES).
  void SetWireframe(bool on);
  bool Wireframe() const { return wireframe; }
  // Section planes are cut with gl_ClipDistance where the context has it (GL 3.3; GLES with
  // GL_EXT_clip_cull_distance), else with a discard in the fragment stage. Off forces the
  // discard; on where the context lacks clip distances keeps the discard.
  void UseClipDistances(bool on);
  bool ClipDistances() const;

  // Draws scene into the framebuffer bound now, of targetWidth x targetHeight pixels, in the
  // camera's viewport. Returns false when nothing could be drawn.
  bool Render(const Scene& scene, const Camera& camera, int targetWidth, int targetHeight);
  // Draws scene into an offscreen image of width x height (samples > 1: multisampled and
  // resolved) and reads it back into rgba: width * height * 4 bytes, top row first. false
  // (rgba left empty) for a size outside 1..8192 or when GL fails.
  bool RenderToImage(const Scene& scene, const Camera& camera, int width, int height,
                     std::vector<std::uint8_t>& rgba, int samples = 1);
  // Several cameras into one image: each camera draws in order, as on a window.
  bool RenderToImage(const Scene& scene, const std::vector<Camera>& cameras, int width, int height,
                     std::vector<std::uint8_t>& rgba, int samples = 1);

  // Reads the framebuffer bound now (a window's: the back buffer, the frame about to be shown)
  // into rgba: width * height * 4 bytes, top row first, opaque. false (rgba left empty) for a
  // size outside 1..8192 or when GL fails.
  static bool ReadFramebuffer(int width, int height, std::vector<std::uint8_t>& rgba);

  const RenderStats& Stats() const { return stats; }
  // Frees the GPU copies of meshes and textures nothing refers to any more. Render does this
  // itself; call it after dropping a model when no frame follows soon.
  void ReleaseUnused();
  // GPU meshes held now; lets tests see the upload cache.
  std::size_t CachedMeshCount() const;
  // Shader programs compiled so far; lets tests see that only the ones drawn with are built.
  int BuiltProgramCount() const;

 private:
  struct Impl;
  bool RenderCameras(const Scene& scene, const Camera* cameras, std::size_t count, int width,
                     int height, std::vector<std::uint8_t>& rgba, int samples);

  std::unique_ptr<Impl> impl;
  bool wireframe = false;
  RenderStats stats;
};

}  // namespace sparescope::platform
