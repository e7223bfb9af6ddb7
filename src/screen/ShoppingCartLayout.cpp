#include "screen/ShoppingCartLayout.h"

#include "screen/ScreenInfo.h"

namespace sparescope::screen {

void ShoppingCartLayout::Layout() {
  ScreenInfo::Init();
  ScreenInfo::UpdateTextUI(rtCart);
  const float h = ScreenInfo::GetCtlHeight();
  // Across the screen's width as it is held: a phone held upright gets a cart as wide as it is.
  const glm::ivec2 screen = ScreenInfo::GetPixelSize();
  const auto X = static_cast<float>(screen.x);
  const auto Y = static_cast<float>(screen.y);
  const float c = (X - 2.0f * h) / 5.0f;

  SetSizeAndPosition(rtHeader, {X, h}, {0.0f, 0.5f * Y - 0.5f * h});
  SetSizeAndPosition(rtFooter, {X, h}, {0.0f, -(0.5f * Y - 0.5f * h)});
  SetSize(rtScrollView, {X, Y - 2.0f * h});

  // Heads are placed by their centres, left to right from the left screen edge; the first one
  // also spans the two control heights of the row's leading buttons.
  float left = -0.5f * X;
  for (std::size_t i = 0; i < rtHead.size(); ++i) {
    const float headWidth = i == 0 ? 2.0f * h + c : c;
    if (LayoutTarget* head = rtHead[i]) {
      SetSizeAndPosition(head, {headWidth, h},
                         {left + 0.5f * headWidth, head->GetLayout().anchoredPosition.y});
    }
    left += headWidth;
  }

  const glm::vec2 buttonPositions[] = {
      {-0.5f * X + 2.5f * h, 0.0f}, {-0.5f * X + 7.5f * h, 0.0f}, {0.5f * X - 2.5f * h, 0.0f}};
  for (std::size_t i = 0; i < tbButtons.size(); ++i) {
    SetSize(tbButtons[i], {5.0f * h, h});
    if (i < std::size(buttonPositions)) {
      SetPosition(tbButtons[i], buttonPositions[i]);
    }
  }

  if (glg) {
    glg->SetCellSize({X, h});
  }
  SetSizeAndPosition(rtPreview, {0.25f * Y, 0.25f * Y}, {-0.125f * Y, h + 0.125f * Y});
}

}  // namespace sparescope::screen
