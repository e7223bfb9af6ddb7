#pragma once
// The material factory: one shared material per colour key for the current render mode.
// The render mode (core::GLB::renderMode) picks a pair of shaders, one for opaque colours
// and one for colours with alpha below 1, and the extra properties a new material gets:
//
//   mode    opaque shader                                       transparent shader
//   MatCap  "QVLT/QVLT MatCap_NEW" (+ "_MatCap", "_Shininess")  "Transparent/Diffuse"
//   Legacy  "Specular"                                          "Transparent/Diffuse"
//   PBR     "Standard" (+ glossiness 0.6, metallic 0.75)        "Standard" (blend mode
//                                                               Transparent, both 0)
//   DS      "Ciconia Studio/Double Sided/Standard/Diffuse Bump"
//           "Ciconia Studio/Double Sided/Transparent/Diffuse Bump2"
//   FLAT    "Flat With Shadows"                                 "Transparent/Diffuse"
//
// The MatCap texture is looked up by name ("Textures/MC Frontlit") through a resource
// loader. There is none by default: whoever draws the materials installs one (the program
// installs the renderer's named textures, platform::Resources); without it the MatCap stays
// null and the renderer draws with its built-in one.
// Main thread only.

#include "platform/scene/Material.h"

#include <glm/vec4.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sparescope::formats {

class QVLT_mat {
 public:
  static constexpr std::string_view MATCAP_RESOURCE = "Textures/MC Frontlit";

  // Looks up a texture by resource name; null when there is none. May throw.
  using ResourceLoader =
      std::function<std::shared_ptr<const platform::Texture>(std::string_view name)>;

  // The material cache, by key ("O" + RRGGBB, "T" + RRGGBBAA, "G" + RRGGBB).
  static inline std::map<std::string, std::shared_ptr<platform::Material>, std::less<>>
      sharedMaterials;
  static inline std::string currentShaderOpaque = "Specular";
  static inline std::string currentShaderTransparent = "Transparent/Diffuse";
  // The MatCap texture as loaded by the last Init(); null without a loader or resource.
  static inline std::shared_ptr<const platform::Texture> matcap;

  // Replaces the loader Init() uses for the MatCap texture (null: none, matcap stays null).
  static void SetResourceLoader(ResourceLoader loader);
  // Called by CleanUp() after the cache's own work, e.g. the renderer freeing unused GPU
  // copies (null: none).
  static void SetCleanUpHook(std::function<void()> hook);

  // Empties the cache and selects the shader pair of GLB::renderMode; a value outside the
  // five modes keeps the pair as it was. Then reloads the MatCap texture, in every mode.
  // Lets the loader's exception through (the cache is empty and the shaders set by then).
  static void Init();

  // The cached material for materialKey, made on first request: named materialKey, main
  // colour "_Color" = color, with the shader and extra properties of the current mode for
  // color's alpha. On a cache hit color is not looked at. Never null.
  static std::shared_ptr<platform::Material> GetMaterial(const std::string& materialKey,
                                                         const glm::vec4& color);

  // Returns memory that nothing refers to any more to the system and runs the clean-up hook.
  // Materials die with their last user (renderer, MaterialInfo or this cache).
  static void CleanUp();

  // Back to the state at start-up (no loader, no hook). For tests.
  static void ResetForTests();

 private:
  static ResourceLoader resourceLoader;
  static inline std::function<void()> cleanUpHook;
};

}  // namespace sparescope::formats
