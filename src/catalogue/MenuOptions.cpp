// The options: render mode, resolution, window mode, graphics quality, collision mode, clearing
// the cache, and the resolution handling when the menu screen is made.

#include "catalogue/MenuUI.h"

#include "core/RenderModeRules.h"
#include "core/SettingsKeys.h"
#include "platform/log/Log.h"
#include "platform/message/Message.h"
#include "platform/settings/Settings.h"
#include "screen/ScreenInfo.h"

namespace sparescope::catalogue {

using core::GLB;
using platform::Log;
using screen::ScreenInfo;

namespace {

// The option handlers call this right after their writes, so a choice is saved at once and not
// when the menu closes.
void Save() {
  platform::Settings::Instance().Save();
}

}  // namespace

void MenuUI::RegisterOptionHandlers() {
  // Registers a handler that takes an index. A message whose argument holds no int is ignored. The
  // inner lambda copies the handler pointer, because the parameter is gone once onIndex returns,
  // and it keeps this, so the object must stay in place while the receiver is in use.
  auto onIndex = [this](const char* name, void (MenuUI::*handler)(int)) {
    receiver.On(name, [this, handler](const platform::MessageArg& arg) {
      if (const int* index = std::get_if<int>(&arg)) {
        (this->*handler)(*index);
      }
    });
  };
  onIndex("MenuChanged", &MenuUI::MenuChanged);
  onIndex("Menu2Changed", &MenuUI::Menu2Changed);
  onIndex("Menu3Changed", &MenuUI::Menu3Changed);
  onIndex("Menu4Changed", &MenuUI::Menu4Changed);
  onIndex("Menu5Changed", &MenuUI::Menu5Changed);
  receiver.On("ScreenResolutionChanged", [this] { ScreenResolutionChanged(); });
}

// Stores the same key as ShaderChanged but passes a different reader to SelectRenderMode, so the
// two must not be swapped. The current mode goes in as the third argument.
void MenuUI::MenuChanged(int index) {
  core::WriteInt(core::keys::ShaderLevel, index);
  Save();
  GLB::renderMode =
      core::SelectRenderMode(core::RenderModeReader::MenuControl, index, GLB::renderMode);
}

void MenuUI::ShaderChanged(int value) {
  core::WriteInt(core::keys::ShaderLevel, value);
  Save();
  GLB::renderMode =
      core::SelectRenderMode(core::RenderModeReader::DropDown, value, GLB::renderMode);
}

// Only stores the width and height of the chosen entry; the screen changes when
// SetScreenResolution runs, for example through ApplyStoredResolution. An index outside the list
// is ignored.
void MenuUI::Menu2Changed(int index) {
  if (index < 0 || static_cast<size_t>(index) >= ScreenInfo::resolutions.size()) {
    return;
  }
  core::WriteInt(core::keys::ScreenWidth,
                 ScreenInfo::resolutions[static_cast<size_t>(index)].width);
  core::WriteInt(core::keys::ScreenHeight,
                 ScreenInfo::resolutions[static_cast<size_t>(index)].height);
  Save();
}

// A stored 1 means windowed; ApplyStoredResolution and InitResolution treat other values as full
// screen. The window itself is not changed here.
void MenuUI::Menu3Changed(int index) {
  core::WriteInt(core::keys::Windowed, index);
  Save();
  Log::Info("Windowed " + std::to_string(index));
}

void MenuUI::Menu4Changed(int index) {
  core::WriteInt(core::keys::QualitySettings, index);
  Save();
  qualityLevel = index;
}

// Besides being stored, the choice takes effect at once through GLB::useMeshColliders.
void MenuUI::Menu5Changed(int index) {
  core::WriteInt(core::keys::ColliderSettings, index);
  Save();
  GLB::useMeshColliders = core::UseMeshCollidersFor(index);
}

void MenuUI::ClearCache() {
  services.downloadManager.ClearCache();
  ShowCanvasGroup(previousCanvasGroup);
  services.view.ReloadScreen();
}

// Limits the request to the last entry of the list, which is taken as the largest, so the list
// must be in ascending order. Without a list nothing is changed.
void MenuUI::SetScreenResolution(int width, int height, bool fullscreen) {
  Log::Info(std::to_string(width) + "/" + std::to_string(height) + "/" +
            (fullscreen ? "True" : "False"));
  if (ScreenInfo::resolutions.empty()) {
    return;
  }
  const screen::QvlResolution& largest = ScreenInfo::resolutions.back();
  // One side that is too large replaces both: with 1920 by 1080 as the last entry, 1600 by 1200
  // becomes 1920 by 1080, which the next test then makes full screen even if a window was asked
  // for.
  if (width > largest.width || height > largest.height) {
    width = largest.width;
    height = largest.height;
  }
  if (width == largest.width && height == largest.height) {
    fullscreen = true;
  }
  Log::Info(std::to_string(width) + "/" + std::to_string(height) + "/" +
            (fullscreen ? "True" : "False"));
  if (!services.view.SetResolution(width, height, fullscreen)) {
    Log::Info("The screen keeps its size");
  }
}

void MenuUI::ApplyStoredResolution() {
  if (ScreenInfo::resolutions.empty()) {
    return;
  }
  SetScreenResolution(core::ReadInt(core::keys::ScreenWidth),
                      core::ReadInt(core::keys::ScreenHeight),
                      core::ReadInt(core::keys::Windowed) != 1);
}

// Finds the list entry for the current screen size, stores it and applies it. With an empty list
// currentResolution stays -1.
void MenuUI::InitResolution(int screenWidth, int screenHeight) {
  currentResolution = -1;
  const auto& list = ScreenInfo::resolutions;
  if (list.empty()) {
    return;
  }
  try {
    const bool windowed = core::ReadInt(core::keys::Windowed) == 1;
    // The loop runs to the end, so among entries of equal size the last one wins.
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].width == screenWidth && list[i].height == screenHeight) {
        currentResolution = static_cast<int>(i);
      }
    }
    const bool found = currentResolution >= 0;
    if (!found) {
      // A screen of 1600 by 900 with a list of 1280 by 720 and 1920 by 1080 ends at index 1, the
      // last entry. From here on the index is valid, as Menu2Changed and the list access below
      // need.
      currentResolution = static_cast<int>(list.size()) - 1;
    }
    Menu2Changed(currentResolution);
    Log::Info(found ? "The screen size is among the resolutions"
                    : "The screen size is not among the resolutions: the largest is taken");
    const screen::QvlResolution& chosen = list[static_cast<size_t>(currentResolution)];
    SetScreenResolution(chosen.width, chosen.height, !windowed);
    core::WriteInt(core::keys::Resolution, currentResolution);
    Save();
  } catch (const std::exception& e) {
    Log::Error(std::string("InitResolution: ") + e.what());
  }
}

// The layout is renewed before the tiles are shown again, and input is allowed at the end,
// whatever had switched it off.
void MenuUI::ScreenResolutionChanged() {
  services.view.Relayout();
  if (DataModule::menuTree && DataModule::menuTree->selected) {
    ShowNodeItems(DataModule::menuTree->selected);
  }
  AllowInput(true);
}

}  // namespace sparescope::catalogue
