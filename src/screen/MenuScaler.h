#pragma once
// The cycling selector of the options and the search field: a localized text between a
// previous and a next arrow. Every step shows the new entry and sends the notification named
// by methodPrefix with the index (an int) to messageReceiver, where one is set; the selector
// never writes the settings store, its receivers do.
//
// With a settingsKey (an Int key) it starts on the stored index: 2 by default for the
// "MenuChanged" selector, 0 for the others, and 0 when the stored index names no entry.

#include "screen/LayoutTarget.h"
#include "screen/MessageTarget.h"

#include "core/SettingsKeys.h"
#include "platform/frame/Component.h"
#include "platform/message/Receiver.h"

#include <string>
#include <vector>

namespace sparescope::screen {

class MenuScaler : public platform::Component {
 public:
  explicit MenuScaler(MessageServices services);

  LayoutTarget* rtMenuPanel = nullptr;
  LayoutTarget* rtMenuPrev = nullptr;
  LayoutTarget* rtMenuNext = nullptr;
  LayoutTarget* txtMenuText = nullptr;
  platform::NodeId messageReceiver = 0;  // 0: none
  const core::SettingsKey* settingsKey = nullptr;
  std::string methodPrefix = "MenuChanged";
  std::vector<std::string> menuKeys{"MNU_QUALITY1", "MNU_QUALITY2", "MNU_QUALITY3"};
  int menuItemIdx = 0;

  // Handles "ScreenResolutionChanged" (runs Layout()).
  platform::Receiver receiver;

  void Awake() override { Init(); }
  std::string_view Name() const override { return "MenuScaler"; }

  // The start index, the entry's text and the layout (texts initialised first). Sends nothing.
  void Init();
  // The arrows get the panel's height as their size, the text the font size f.
  void Layout();
  // One entry back / on, wrapping at both ends; then UpdateUI().
  void Prev();
  void Next();
  // Goes to entry idx, then UpdateUI(); an index that names no entry is refused with a log
  // line and nothing changes.
  void SetIndex(int idx);
  // Shows the current entry's text and sends the index.
  void UpdateUI();

 private:
  void ShowText();

  MessageServices services;
};

}  // namespace sparescope::screen
