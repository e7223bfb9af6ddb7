#pragma once
// Surface description as scene data: a named shader and its properties. The renderer reads
// it; nothing here talks to GL. Materials are shared between renderers through shared_ptr,
// so a change (for instance switching on instanced drawing) reaches every user.

#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace sparescope::platform {

// An image the renderer owns; defined there. The scene only passes it around.
class Texture {
 public:
  virtual ~Texture() = default;
};

struct Material {
  // Render queue values: lower is drawn first. Opaque geometry, then alpha-tested, then
  // transparent (sorted back to front by the renderer).
  static constexpr int QUEUE_GEOMETRY = 2000;
  static constexpr int QUEUE_ALPHA_TEST = 2450;
  static constexpr int QUEUE_TRANSPARENT = 3000;

  std::string name;
  std::string shaderName;
  std::map<std::string, glm::vec4> colors;
  std::map<std::string, float> floats;
  std::map<std::string, int> ints;
  std::map<std::string, std::shared_ptr<const Texture>> textures;
  std::set<std::string> keywords;
  int renderQueue = QUEUE_GEOMETRY;
  bool enableInstancing = false;

  void SetColor(const std::string& property, const glm::vec4& value) { colors[property] = value; }
  // The colour, or fallback when the property is not set.
  glm::vec4 GetColor(const std::string& property, const glm::vec4& fallback = glm::vec4(1)) const {
    const auto it = colors.find(property);
    return it == colors.end() ? fallback : it->second;
  }
  void SetFloat(const std::string& property, float value) { floats[property] = value; }
  float GetFloat(const std::string& property, float fallback = 0.0f) const {
    const auto it = floats.find(property);
    return it == floats.end() ? fallback : it->second;
  }
  void SetInt(const std::string& property, int value) { ints[property] = value; }
  int GetInt(const std::string& property, int fallback = 0) const {
    const auto it = ints.find(property);
    return it == ints.end() ? fallback : it->second;
  }
  void SetTexture(const std::string& property, std::shared_ptr<const Texture> texture) {
    textures[property] = std::move(texture);
  }
  // The texture, or null when the property is not set.
  std::shared_ptr<const Texture> GetTexture(const std::string& property) const {
    const auto it = textures.find(property);
    return it == textures.end() ? nullptr : it->second;
  }
  void EnableKeyword(const std::string& keyword) { keywords.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { keywords.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return keywords.count(keyword) != 0; }
};

}  // namespace sparescope::platform
