#pragma once
// A picture in the UI tree: a texture, a filled colour or an icon glyph.

#include "platform/ui/Widget.h"

#include <memory>
#include <string>

namespace sparescope::platform {

class Image : public Widget {
 public:
  explicit Image(std::string name, std::shared_ptr<UiTexture> texture = nullptr);

  const std::shared_ptr<UiTexture>& Texture() const { return texture; }
  void SetTexture(std::shared_ptr<UiTexture> value) { texture = std::move(value); }
  // Multiplies the texture (without one: the filled colour); its alpha fades the picture.
  const Color& ImageColor() const { return color; }
  void SetColor(const Color& value) { color = value; }
  // Keeps the texture's aspect ratio, centred in the rectangle.
  bool PreserveAspect() const { return preserveAspect; }
  void SetPreserveAspect(bool value) { preserveAspect = value; }
  // Rotation about the view axis through the pivot, degrees, counter-clockwise positive.
  float Rotation() const { return rotation; }
  void SetRotation(float degrees) { rotation = degrees; }
  // An icon glyph drawn instead of a texture (UTF-8, see icons::), at this pixel size
  // (0: 70 % of the shorter side).
  void SetIcon(std::string glyph, float size = 0.0f);
  const std::string& Icon() const { return icon; }
  // The icon's size in pixels (0: fitted to the rectangle).
  float IconSize() const { return iconSize; }

 protected:
  bool IsHitTarget() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;

 private:
  std::shared_ptr<UiTexture> texture;
  Color color;
  bool preserveAspect = false;
  float rotation = 0.0f;
  std::string icon;
  float iconSize = 0.0f;
};

}  // namespace sparescope::platform
