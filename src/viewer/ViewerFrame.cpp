#include "viewer/ViewerFrame.h"

#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "core/Format.h"
#include "core/LNG.h"
#include "platform/log/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sparescope::viewer {

std::string TipNaming(const std::string& tip, const std::string& name) {
  constexpr std::string_view PLACEHOLDER = " ({0})";
  if (name.empty()) {
    if (const std::size_t at = tip.find(PLACEHOLDER); at != std::string::npos) {
      return tip.substr(0, at) + tip.substr(at + PLACEHOLDER.size());
    }
  }
  return core::Format(tip, name);
}

ViewerFrame::ViewerFrame(ViewerFrameServices services, ViewerFrameTexts texts)
    : services(services), texts(std::move(texts)) {
  SPARESCOPE_ASSERT(this->texts.tips.size() >= toolbar::COUNT,
                    "ViewerFrame::ViewerFrame(): fewer tooltips than toolbar buttons");
}

void ViewerFrame::Update() {
  // A transfer started here is driven once more at once: a local file or a quick answer then
  // arrives in this frame instead of the next.
  for (int round = 0; round < TRANSFER_ROUNDS; ++round) {
    const std::uint64_t started = services.downloads.TransfersStarted();
    services.http.Poll();
    services.downloads.Update();
    if (services.downloads.TransfersStarted() == started) {
      break;
    }
  }
  if (services.widgets.camScript) {
    // The rubber band flips the pointer's y with this height: the view's own.
    services.widgets.camScript->height = static_cast<float>(services.ui.ViewHeight());
  }
  UpdateTips();
  UpdateDialog();
  FitTitle();
  UpdateListIcon();
}

void ViewerFrame::UpdateTips() {
  if (!manager) {
    return;
  }
  std::string selected;
  if (manager->selectedId >= 0 &&
      static_cast<std::size_t>(manager->selectedId) < manager->ElementCount()) {
    selected = manager->cadChildren()[static_cast<std::size_t>(manager->selectedId)].description;
  }
  const std::vector<std::string>& tips = texts.tips;
  const auto& buttons = services.widgets.toolbarButtons;
  buttons[toolbar::DETAIL_MODEL]->SetTooltip(TipNaming(tips[toolbar::DETAIL_MODEL], selected));
  buttons[toolbar::ADD_TO_CART]->SetTooltip(TipNaming(tips[toolbar::ADD_TO_CART], selected));
  const auto items = static_cast<int>(manager->shoppingCart.TotalCount());
  buttons[toolbar::SHOW_CART]->SetTooltip(core::Format(tips[toolbar::SHOW_CART], items));
}

// The confirmation asks about the action it confirms: one article, or the whole cart.
void ViewerFrame::UpdateDialog() {
  if (!manager || !texts.dialogText) {
    return;
  }
  const int action = manager->okAction;
  if (action == lastAction) {
    return;
  }
  lastAction = action;
  texts.dialogText->SetText(
      action == 1
          ? core::LNG::Get("BASKET_DELETE_ITEM", "Do you want to remove this article?")
          : core::LNG::Get("BASKET_EMPTY", "Do you want to empty the entire shopping cart?"));
}

// A long model name gets a smaller font, down to the body text's, so it stays in the list's
// header.
void ViewerFrame::FitTitle() {
  platform::Label* title = services.widgets.modelText;
  if (!title || title->Text() == fittedTitle) {
    return;
  }
  fittedTitle = title->Text();
  services.ui.RefreshLayout();
  const float designed = 2.0f * texts.fontSize;
  const float room = title->Rect().width;
  const float needed = services.ui.TextWidth(fittedTitle, designed);
  float size = designed;
  if (needed > room && needed > 0.0f) {
    size = std::max(texts.fontSize, std::floor(designed * room / needed));
  }
  title->SetFontSize(size);
}

// The list button shows what a click does: the list also comes and goes with loading.
void ViewerFrame::UpdateListIcon() {
  const ViewerWidgets& w = services.widgets;
  if (!w.theList || w.toolbarButtons.size() <= static_cast<std::size_t>(toolbar::PART_LIST)) {
    return;
  }
  platform::Button& button = *w.toolbarButtons[toolbar::PART_LIST];
  const std::string& icon = w.listIcons[w.theList->Visible() ? 1 : 0];
  if (button.Icon() != icon) {
    button.SetIcon(icon);
  }
}

}  // namespace sparescope::viewer
