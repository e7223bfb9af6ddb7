/*
 * Builds the own, see-through and highlight materials for a colour by asking the QVLT_mat cache
 * for three keys. The subtree walk hands a renderer's material to the Material overload, which
 * takes its "_Color" through the colour overload and then carries instancing over.
 */
#include "formats/MaterialInfo.h"

#include "formats/MaterialKey.h"
#include "formats/QVLT_mat.h"
#include "platform/log/Assert.h"

namespace sparescope::formats {

namespace {

// Pre-order without recursion: a model file can nest nodes arbitrarily deep.
void Collect(platform::Node& root, const GreenishFunction& greenish,
             std::vector<MaterialInfo>& infos, std::vector<platform::MeshRenderer*>* renderers) {
  std::vector<platform::Node*> pending{&root};
  while (!pending.empty()) {
    platform::Node* node = pending.back();
    pending.pop_back();
    // A renderer without a material adds to neither list, so infos[i] and the i-th renderer
    // appended here belong together.
    if (platform::MeshRenderer* renderer = node->GetRenderer(); renderer && renderer->material) {
      infos.push_back(MakeMaterialInfo(*renderer->material, greenish));
      if (renderers) {
        renderers->push_back(renderer);
      }
    }
    const auto& children = node->Children();
    // Pushed in reverse so that the first child is on top of the stack and its whole subtree is
    // visited before the second child.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

std::string GreenishKey(const glm::vec4& color) {
  std::string key = MaterialKey(glm::vec4(color.r, color.g, color.b, 1.0f));
  // Alpha 1 makes MaterialKey return "O" and six digits, so (1, 0.5, 0) gives "OFF8000" and then
  // "GFF8000".
  key[0] = 'G';
  return key;
}

MaterialInfo MakeMaterialInfo(const glm::vec4& c, const GreenishFunction& greenish) {
  SPARESCOPE_ASSERT(greenish, "MakeMaterialInfo(): no greenish function");
  MaterialInfo info;
  info.materialORG = QVLT_mat::GetMaterial(MaterialKey(c), c);
  // The alpha is replaced, not scaled: 0.25 * 255 rounds to 64, so this key ends in "40".
  const glm::vec4 seeThrough(c.r, c.g, c.b, TRANSPARENT_ALPHA);
  info.materialTransparent = QVLT_mat::GetMaterial(MaterialKey(seeThrough), seeThrough);
  const glm::vec4 highlight = greenish(c);
  info.materialGreenish = QVLT_mat::GetMaterial(GreenishKey(highlight), highlight);
  return info;
}

MaterialInfo MakeMaterialInfo(const platform::Material& current, const GreenishFunction& greenish) {
  MaterialInfo info = MakeMaterialInfo(current.GetColor("_Color"), greenish);
  if (current.enableInstancing) {
    info.materialORG->enableInstancing = true;
    info.materialTransparent->enableInstancing = true;
    info.materialGreenish->enableInstancing = true;
  }
  return info;
}

std::vector<MaterialInfo> MakeMaterialInfos(platform::Node& element,
                                            const GreenishFunction& greenish,
                                            std::vector<platform::MeshRenderer*>* renderers) {
  std::vector<MaterialInfo> infos;
  Collect(element, greenish, infos, renderers);
  return infos;
}

}  // namespace sparescope::formats
