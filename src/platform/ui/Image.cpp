/*
 * Draws the first of three things that is available, in this order: the icon glyph, the texture,
 * or a plain fill in the picture's colour.
 */
#include "platform/ui/Image.h"

#include "platform/ui/UiPaint.h"

#include <algorithm>

namespace sparescope::platform {

Image::Image(std::string name, std::shared_ptr<UiTexture> texture)
    : Widget(std::move(name), WidgetKind::Image), texture(std::move(texture)) {}

void Image::SetIcon(std::string glyph, float size) {
  icon = std::move(glyph);
  iconSize = size;
}

void Image::PrepareFonts(UiFonts& fonts) {
  if (!icon.empty()) {
    // This size rule must match the one in Paint: with no size set, a 40 by 20 rectangle gives 0.7
    // * 20 = 14 pixels.
    fonts.Layout({TextRun{icon, false, false, color}},
                 iconSize > 0 ? iconSize : 0.7f * std::min(Rect().width, Rect().height), 0, false);
  }
}

void Image::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  // Taken from the whole rectangle, not the fitted area, so preserving the aspect does not move
  // the centre of rotation.
  const glm::vec2 pivot{r.x + Layout().pivot.x * r.width, r.y + Layout().pivot.y * r.height};
  if (!icon.empty()) {
    context.DrawGlyph(icon, iconSize > 0 ? iconSize : 0.7f * std::min(r.width, r.height),
                      r.Center(), color);
    return;
  }
  if (!texture) {
    if (Background().a <= 0.0f) {
      context.FillRect(r, color, CornerRadius());
    }
    return;
  }
  UiRect area = r;
  if (preserveAspect && texture->Width() > 0 && texture->Height() > 0) {
    const float aspect =
        static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
    // A 100 by 100 texture in a 200 by 100 rectangle first gets height 200, which is too tall, so
    // both become 100 with 50 pixels left free on each side.
    float width = r.width;
    float height = width / aspect;
    if (height > r.height) {
      height = r.height;
      width = height * aspect;
    }
    area = {r.x + 0.5f * (r.width - width), r.y + 0.5f * (r.height - height), width, height};
  }
  context.DrawImage(*texture, area, color, rotation, pivot);
}

}  // namespace sparescope::platform
