#pragma once
// The three materials of one renderer of a model element, which selection and highlighting
// swap onto it: its own colour, its highlight colour, and its colour made see-through.

#include "platform/scene/Material.h"
#include "platform/scene/Node.h"

#include <glm/vec4.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::formats {

struct MaterialInfo {
  std::shared_ptr<platform::Material> materialORG;
  std::shared_ptr<platform::Material> materialGreenish;
  std::shared_ptr<platform::Material> materialTransparent;
};

// Turns a renderer's colour into its highlight colour.
using GreenishFunction = std::function<glm::vec4(const glm::vec4& color)>;

// The alpha of the see-through variant.
inline constexpr float TRANSPARENT_ALPHA = 0.25f;

// "G" + RRGGBB of color (alpha ignored), in the digits of MaterialKey.
std::string GreenishKey(const glm::vec4& color);

// The set for colour c through the shared cache of QVLT_mat: own = MaterialKey(c); see-through
// = c with alpha 0.25 under its "T" key; highlight = greenish(c) under GreenishKey.
MaterialInfo MakeMaterialInfo(const glm::vec4& c, const GreenishFunction& greenish);
// The set for a renderer's current material: its "_Color" as above, and when it draws
// instanced (shared meshes of reused geometry), the set's three materials are switched to
// instanced drawing too, so the renderers keep batching once the set's materials are put on.
// The cache is keyed by colour alone, so a material stays instanced for every renderer of
// that colour; drawing is the same either way.
MaterialInfo MakeMaterialInfo(const platform::Material& current, const GreenishFunction& greenish);

// One set per renderer with a material in element's subtree (the element included), parents
// before children and children in order, each from the "_Color" of the renderer's current
// material (instanced drawing carried over as above). renderers, when given, receives the
// matching renderers in the same order.
std::vector<MaterialInfo> MakeMaterialInfos(
    platform::Node& element, const GreenishFunction& greenish,
    std::vector<platform::MeshRenderer*>* renderers = nullptr);

}  // namespace sparescope::formats
