/*
 * Caches materials by key and builds new ones from the current render mode. Init has to follow a
 * change of GLB::renderMode: it drops the cached materials, then picks the shader pair and texture
 * that GetMaterial puts into new ones. GetMaterial reads GLB::renderMode again itself, so a mode
 * changed without Init mixes the old shaders with the new mode's properties. All state is static
 * and has no lock.
 */
#include "formats/QVLT_mat.h"

#include "core/GLB.h"
#include "core/QVLT_RenderMode.h"
#include "formats/PBRUtils.h"

#include <array>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sparescope::formats {

namespace {

using core::GLB;
using core::QVLT_RenderMode;

struct ShaderPair {
  const char* opaque;
  const char* transparent;
};

// Indexed by QVLT_RenderMode.
constexpr std::array<ShaderPair, 5> SHADER_PAIRS = {{
    {"QVLT/QVLT MatCap_NEW", "Transparent/Diffuse"},
    {"Specular", "Transparent/Diffuse"},
    {"Standard", "Standard"},
    {"Ciconia Studio/Double Sided/Standard/Diffuse Bump",
     "Ciconia Studio/Double Sided/Transparent/Diffuse Bump2"},
    {"Flat With Shadows", "Transparent/Diffuse"},
}};

}  // namespace

QVLT_mat::ResourceLoader QVLT_mat::resourceLoader;

void QVLT_mat::SetResourceLoader(ResourceLoader loader) {
  // Takes effect at the next Init; the current matcap stays as it is.
  resourceLoader = std::move(loader);
}

void QVLT_mat::SetCleanUpHook(std::function<void()> hook) {
  cleanUpHook = std::move(hook);
}

void QVLT_mat::Init() {
  // This drops only the cache's own references: a material still held elsewhere lives on with its
  // old shader.
  sharedMaterials.clear();
  const auto mode = static_cast<int>(GLB::renderMode);
  if (mode >= 0 && mode < static_cast<int>(SHADER_PAIRS.size())) {
    currentShaderOpaque = SHADER_PAIRS[static_cast<size_t>(mode)].opaque;
    currentShaderTransparent = SHADER_PAIRS[static_cast<size_t>(mode)].transparent;
  }
  matcap = resourceLoader ? resourceLoader(MATCAP_RESOURCE) : nullptr;
}

std::shared_ptr<platform::Material> QVLT_mat::GetMaterial(const std::string& materialKey,
                                                          const glm::vec4& color) {
  if (const auto it = sharedMaterials.find(materialKey); it != sharedMaterials.end()) {
    // The pointer is shared, so a change to the material shows for every user of this key.
    return it->second;
  }
  auto material = std::make_shared<platform::Material>();
  material->renderQueue = PBRUtils::QUEUE_FROM_SHADER;
  // "alpha below 1" is the transparent test; a NaN alpha is not opaque either.
  const bool transparent = !(color.a >= 1.0f);
  if (transparent) {
    material->shaderName = currentShaderTransparent;
    if (GLB::renderMode == QVLT_RenderMode::PBR) {
      PBRUtils::ChangeRenderMode(*material, PBRUtils::BlendMode::Transparent);
      material->SetFloat("_Glossiness", 0.0f);
      material->SetFloat("_Metallic", 0.0f);
    }
  } else {
    material->shaderName = currentShaderOpaque;
    if (GLB::renderMode == QVLT_RenderMode::PBR) {
      material->SetFloat("_Glossiness", 0.6f);
      material->SetFloat("_Metallic", 0.75f);
    } else if (GLB::renderMode == QVLT_RenderMode::MatCap) {
      // The pointer is copied here, so a texture loaded by a later Init does not reach this
      // material.
      material->SetTexture("_MatCap", matcap);
      material->SetFloat("_Shininess", 0.2f);
    }
  }
  material->name = materialKey;
  material->SetColor("_Color", color);
  sharedMaterials.emplace(materialKey, material);
  return material;
}

void QVLT_mat::CleanUp() {
#if defined(__GLIBC__)
  // malloc_trim exists only in glibc, hence the guard.
  malloc_trim(0);
#endif
  // Calling an empty std::function would throw std::bad_function_call.
  if (cleanUpHook) {
    cleanUpHook();
  }
}

void QVLT_mat::ResetForTests() {
  sharedMaterials.clear();
  currentShaderOpaque = "Specular";
  currentShaderTransparent = "Transparent/Diffuse";
  matcap.reset();
  resourceLoader = nullptr;
  cleanUpHook = nullptr;
}

}  // namespace sparescope::formats
