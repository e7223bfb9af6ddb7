/*
 * Steps an index through menuKeys and keeps the shown text in line with it. Init() restores the
 * index and draws without notifying, while Prev(), Next() and SetIndex() change it and finish in
 * UpdateUI(), which shows the text and then sends. Layout() runs from Init() and again on each
 * resolution message.
 */
#include "screen/MenuScaler.h"

#include "core/LNG.h"
#include "platform/log/Log.h"
#include "screen/ScreenInfo.h"

namespace sparescope::screen {

MenuScaler::MenuScaler(MessageServices services) : services(services) {
  // The handler captures this, so it must not run after the object is gone.
  receiver.On("ScreenResolutionChanged", [this] { Layout(); });
}

void MenuScaler::Init() {
  core::LNG::Init();
  // Without a key, menuItemIdx keeps the value it was given beforehand.
  if (settingsKey) {
    menuItemIdx = core::ReadControlItemIndex(*settingsKey, methodPrefix,
                                             static_cast<std::int32_t>(menuKeys.size()));
  }
  ShowText();
  Layout();
}

void MenuScaler::Layout() {
  ScreenInfo::Init();
  const float p = rtMenuPanel ? rtMenuPanel->RectSize().y : 0.0f;
  SetSizeAndPosition(rtMenuPrev, {p, p}, {0.5f * p, 0.0f});
  SetSizeAndPosition(rtMenuNext, {p, p}, {-0.5f * p, 0.0f});
  SetFontSize(txtMenuText, static_cast<float>(ScreenInfo::GetFontSize()));
}

void MenuScaler::Prev() {
  const auto count = static_cast<int>(menuKeys.size());
  if (count == 0) {
    return;
  }
  // With three entries, 0 wraps to 2, and an index past the end, such as 5, also lands on 2.
  menuItemIdx = menuItemIdx <= 0 || menuItemIdx > count ? count - 1 : menuItemIdx - 1;
  UpdateUI();
}

void MenuScaler::Next() {
  const auto count = static_cast<int>(menuKeys.size());
  if (count == 0) {
    return;
  }
  menuItemIdx = menuItemIdx >= count - 1 ? 0 : menuItemIdx + 1;
  UpdateUI();
}

void MenuScaler::SetIndex(int idx) {
  if (idx < 0 || idx >= static_cast<int>(menuKeys.size())) {
    platform::Log::Warning("MenuScaler " + methodPrefix + ": index " + std::to_string(idx) +
                           " is out of range (" + std::to_string(menuKeys.size()) + " entries)");
    return;
  }
  menuItemIdx = idx;
  UpdateUI();
}

void MenuScaler::UpdateUI() {
  ShowText();
  if (messageReceiver) {
    SendOptional(services, messageReceiver, methodPrefix, menuItemIdx);
  }
}

void MenuScaler::ShowText() {
  if (!txtMenuText) {
    return;
  }
  // menuItemIdx is a public field and the key list may be empty, so the range is checked here
  // before indexing.
  if (menuItemIdx < 0 || menuItemIdx >= static_cast<int>(menuKeys.size())) {
    txtMenuText->SetText("");
    return;
  }
  const std::string& key = menuKeys[static_cast<std::size_t>(menuItemIdx)];
  // A key the table lacks shows as itself: user-defined property names appear that way.
  txtMenuText->SetText(core::LNG::Get(key, key));
}

}  // namespace sparescope::screen
