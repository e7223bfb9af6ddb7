/*
 * Pairs up clicks by time: a first click stores its time in lastClick, and one that follows soon
 * enough sends ToggleAll.
 */
#include "ui/DoubleClick.h"

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

DoubleClick::DoubleClick(screen::MessageServices services, platform::Button* button)
    : services(services) {
  if (button) {
    element = button->weak_from_this();
  }
}

void DoubleClick::Awake() {
  // The shared id is looked up again when its node is no longer in the scene.
  if (!modelManager || !services.scene.Get(modelManager)) {
    const platform::Node* node = services.scene.FindPath("/ModelManager");
    modelManager = node ? node->Id() : 0;
  }
  if (const auto widget = element.lock()) {
    if (auto* button = widget->As<platform::Button>()) {
      handlerId = button->OnClick().Add([this](platform::Button&) { OnPointerClick(); });
    }
  }
}

void DoubleClick::OnDestroy() {
  // The button may be gone before this component; a nonzero handlerId also proves that the cast
  // succeeds, as in Awake.
  if (const auto widget = element.lock(); widget && handlerId) {
    widget->As<platform::Button>()->OnClick().Remove(handlerId);
  }
  handlerId = 0;
}

void DoubleClick::OnPointerClick() {
  OnPointerClick(Loop().GetClock().Time());
}

void DoubleClick::OnPointerClick(double now) {
  if (now - lastClick < interval && modelManager) {
    screen::SendOptional(services, modelManager, "ToggleAll");
    return;
  }
  lastClick = now;
}

}  // namespace sparescope::ui
