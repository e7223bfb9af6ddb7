#include "screen/LayoutHelper.h"

#include <algorithm>
#include <cmath>

#include "core/GLB.h"
#include "core/LNG.h"
#include "screen/ScreenInfo.h"

namespace sparescope::screen {

namespace {

void SetLabel(LayoutTarget* label, const char* key, const char* english, float size) {
  if (!label) {
    return;
  }
  label->SetText(core::LNG::Get(key, english));
  label->SetFontSize(size);
}

}  // namespace

void LayoutHelper::Layout() {
  ScreenInfo::Init();
  core::LNG::Init();
  ctlHeight = ScreenInfo::GetCtlHeight();
  fontSize = static_cast<float>(ScreenInfo::GetFontSize());
  const glm::ivec2 pixels = ScreenInfo::GetPixelSize();
  width = static_cast<float>(pixels.x);
  height = static_cast<float>(pixels.y);
  LayoutViewer();
  LayoutTree();
}

void LayoutHelper::LayoutViewer() {
  const float h = ctlHeight;
  const float f = fontSize;
  const float W = width;
  const float H = height;
  const float L = std::min(W / 3.0f, 10.0f * h);
  core::GLB::listSize = L;

  // Where the toolbar's buttons go, and so how many rows the toolbar takes.
  const float T = LayoutToolbar();

  SetSizeAndPosition(rtToolbar, {W, T}, {0.0f, -0.5f * T});
  SetSizeAndPosition(rtStatusbar, {W, h}, {0.0f, 0.5f * h});
  SetFontSize(txtStatusbar, f);
  // The panels fill what the toolbar and the status bar leave of the height.
  const float panelHeight = H - h - T;
  SetSizeAndPosition(rtList, {L, panelHeight}, {0.5f * L, -0.5f * (T - h)});
  SetSizeAndPosition(rtModelname, {L, h}, {0.0f, -0.5f * h});
  SetFontSize(txtModelname, 2.0f * f);
  SetTopInset(rtScrollView, h);
  SetTopInset(rtPropertyListScrollView, T);
  SetLowerLeft(rtPropertyListScrollView, {W - L, h});
  if (glgList) {
    glgList->SetCellSize({L, h});
  }
  if (glgProperty) {
    glgProperty->SetCellSize({L, 1.5f * f});
  }
  SetSize(rtListContent, {L, 10.0f * h});
  SetSize(rtPropertyListContent, {L, 10.0f * h});
  SetSizeAndPosition(rtInfoPanel, {W - L, panelHeight},
                     {-0.5f * (W - L), -(T + 0.5f * panelHeight)});
  SetFontSize(txtInfo, std::trunc(0.6f * f));
  SetLabel(txtMainmenu, "GUI_MENU", "Main menu ", f);
}

float LayoutHelper::LayoutToolbar() {
  const float h = ctlHeight;
  const float W = width;
  // The buttons go left to right in h-wide slots, the mode selector after them, and the main
  // menu (the last button, 3h wide) to the first row's right end. Whatever does not fit in a
  // row starts the next one below, so on a narrow screen every control stays whole and none
  // covers another; where all fit, this is one row.
  const auto n = static_cast<int>(rtButtons.size());
  LayoutTarget* last = n > 0 ? rtButtons.back() : nullptr;
  if (last && singleModel) {
    last->SetActive(false);
  }
  const bool menuShown = last && !singleModel;
  // Counted in whole slots, so that a row that holds everything puts each control exactly
  // where the one-row layout always has.
  const int menuSlots = menuShown ? 3 : 0;
  int row = 0;
  int slot = 0;
  const auto place = [&](int slots) {
    const float right = W - static_cast<float>(row == 0 ? menuSlots : 0) * h;
    // A row always takes its first item, even one wider than the screen; within half a pixel
    // counts as fitting.
    if (slot > 0 && static_cast<float>(slot + slots) * h > right + 0.5f) {
      ++row;
      slot = 0;
    }
    const glm::vec2 centre(0.5f * h + static_cast<float>(slot) * h,
                           -(static_cast<float>(row) + 0.5f) * h);
    slot += slots;
    return centre;
  };
  for (int i = 0; i + 1 < n; ++i) {
    SetSizeAndPosition(rtButtons[static_cast<std::size_t>(i)], {h, h}, place(1));
  }
  if (rtMenu) {
    // The selector's pivot is a tenth of its width in: it stands at its first slot's centre.
    SetSizeAndPosition(rtMenu, {5.0f * h, h}, place(5));
  }
  if (last) {
    SetSizeAndPosition(last, {3.0f * h, h}, {W - 1.5f * h, -0.5f * h});
  }
  toolbarRows = row + 1;
  return static_cast<float>(toolbarRows) * h;
}

void LayoutHelper::LayoutTree() {
  const float h = ctlHeight;
  const float f = fontSize;
  const float W = width;

  // The search field selector, the search input and the search button span 20.3h in one row;
  // on a narrower screen the input and the button go to a second row of the search bar.
  const float selectorWidth = 8.0f * h;
  const float inputWidth = 6.0f * h;
  const float searchWidth = 3.0f * h;
  const float oneRowInputX = 8.0f * h + 0.6f * selectorWidth;
  const bool searchRows = oneRowInputX + inputWidth + 0.5f * searchWidth > W;
  const float barHeight = searchRows ? 2.0f * h : h;
  SetSizeAndPosition(rtTvSearchbar, {W, barHeight}, {0.0f, -0.5f * barHeight});
  SetSizeAndPosition(rtTvToolbar, {W, h}, {0.0f, 0.5f * h});
  SetBottomInset(rtTvScrollView, h);
  SetTopInset(rtTvScrollView, barHeight);
  SetSize(rtTvTemplate, {W, h});
  SetSize(rtTvClickButton, {0.5f * W, h});
  SetSize(rtTvSelectImage, {0.5f * W, h});
  SetSize(rtTvExpandButton, {h, h});
  SetSize(rtTvExpandButtonImage, {0.5f * h, 0.5f * h});
  SetSize(rtTvIcon, {h, h});
  SetSizeAndPosition(rtTvIconText, {0.5f * W, h}, {h, 0.0f});
  SetFontSize(txtTvIconText, f);
  if (superTv) {
    superTv->SetIndent(h);
  }

  SetSizeAndPosition(rtTvOK, {3.0f * h, h}, {1.5f * h, -0.5f * h});
  SetSizeAndPosition(rtTvCancel, {3.0f * h, h}, {4.5f * h, -0.5f * h});
  SetSizeAndPosition(rtTvHide, {3.0f * h, h}, {7.5f * h, -0.5f * h});
  SetSizeAndPosition(rtTvShow, {3.0f * h, h}, {10.5f * h, -0.5f * h});
  SetLabel(txtOk, "GUI_LOAD", "Load", f);
  SetLabel(txtCancel, "GUI_BACK", "Back", f);
  SetLabel(txtHide, "GUI_HIDE", "Hide", f);
  SetLabel(txtShow, "GUI_SHOW", "Show", f);

  // The search selector keeps its designed height; the input follows 0.6 of its width on.
  if (rtTvMenu) {
    SetSizeAndPosition(rtTvMenu, {selectorWidth, rtTvMenu->GetLayout().sizeDelta.y},
                       {4.0f * h, -0.5f * h});
  }
  const float inputX = searchRows ? 0.5f * inputWidth : oneRowInputX;
  const float inputY = searchRows ? -1.5f * h : -0.5f * h;
  SetSizeAndPosition(rtSearchInput, {inputWidth, h}, {inputX, inputY});
  SetFontSizeBelow(rtSearchInputText, f);
  SetFontSizeBelow(rtSearchPromptText, f);
  if (rtSearchPromptText) {
    rtSearchPromptText->SetText(core::LNG::Get("SEARCH_PROMPT", "(Search value)"));
  }
  const float searchX = searchRows ? inputWidth + 0.5f * searchWidth : inputX + inputWidth;
  SetSizeAndPosition(rtTvSearch, {searchWidth, h}, {searchX, inputY});
  SetLabel(txtSearch, "GUI_SEARCH", "Search", f);
}

void LayoutHelper::ResizeList(float newWidth) {
  if (!rtList || rtList->GetLayout().sizeDelta.x < newWidth) {
    return;
  }
  float listWidth = newWidth;
  if (txtModelname) {
    const auto nameWidth =
        static_cast<float>(ScreenInfo::GetTextWidth(txtModelname->Font(), txtModelname->Text()));
    listWidth = std::max(listWidth, nameWidth);
  }
  SetSizeAndPosition(rtList, {listWidth, rtList->GetLayout().sizeDelta.y},
                     {0.5f * listWidth, 0.0f});
  SetWidth(rtModelname, listWidth);
}

}  // namespace sparescope::screen
