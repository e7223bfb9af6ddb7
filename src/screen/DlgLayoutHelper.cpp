/*
 * Places a dialog's elements from the top down with a running y, which falls by the space each
 * present element takes. HeightInControls() fixes the window's height beforehand, so a change to
 * the spacing in Layout() needs a matching change there. Absent elements take no space, and the
 * results stay in the public fields.
 */
#include "screen/DlgLayoutHelper.h"

#include <algorithm>
#include <stdexcept>

#include "core/GLB.h"
#include "platform/log/Log.h"
#include "screen/ScreenInfo.h"

namespace sparescope::screen {

DlgLayoutHelper::DlgLayoutHelper(std::string name) : dialogName(std::move(name)) {
  // The handler captures this, so the object must keep its address while messages can arrive.
  receiver.On("ScreenResolutionChanged", [this] { Layout(); });
}

// The first matching case wins: three rows give 10, whatever else is present. All five selectors
// are tested before the pair, since they would match the pair's test too.
int DlgLayoutHelper::HeightInControls() const {
  const auto rows = static_cast<int>(std::min(rtLabel.size(), rtText.size()));
  if (rows > 0) {
    return 2 * rows + 4;
  }
  if (rtMenu && rtMenu2 && rtMenu3 && rtMenu4 && rtMenu5) {
    return 13;
  }
  if (rtMenu && rtMenu2) {
    return 9;
  }
  return 7 + (rtDropdown ? 1 : 0) + (rtInput ? 1 : 0);
}

void DlgLayoutHelper::Layout() {
  ScreenInfo::Init();
  ctlHeight = ScreenInfo::GetCtlHeight();
  fontSize = static_cast<float>(ScreenInfo::GetFontSize());
  const float h = ctlHeight;
  const float f = fontSize;
  const glm::ivec2 pixels = ScreenInfo::GetPixelSize();

  // With a font size of 20 the width is at most 1000, or the screen's width if that is smaller.
  width = std::min(static_cast<float>(pixels.x), 50.0f * f);
  height = std::min(static_cast<float>(pixels.y), static_cast<float>(HeightInControls()) * h);
  SetSize(rtWindow, {width, height});
  // The window has its full width by now; the elements get one control height less on each side.
  width -= 2.0f * h;
  windowWidth = width;
  const float w = width;

  float y = 0.5f * height - h;
  SetSizeAndPosition(rtTitle, {w, 2.0f * h}, {0.0f, y});
  SetFontSizeBelow(rtTitle, 2.0f * f);

  const std::size_t rows = std::min(rtLabel.size(), rtText.size());
  if (rows > 0) {
    y -= h;
    for (std::size_t i = 0; i < rows; ++i) {
      SetFontSizeBelow(rtLabel[i], f);
      SetSizeAndPosition(rtLabel[i], {w, h}, {0.0f, y});
      SetFontSizeBelow(rtText[i], f);
      SetSizeAndPosition(rtText[i], {w, h}, {0.0f, y - 0.5f * h});
      // Two control heights a row, matching the 2 * rows in HeightInControls().
      y -= 2.0f * h;
    }
  }

  if (rtMessage) {
    SetSizeAndPosition(rtMessage, {w, 3.0f * h}, {0.0f, y - 1.5f * h});
    SetFontSizeBelow(rtMessage, 2.0f * f);
    y -= 3.0f * h;
  }

  if (rtDropdown) {
    SetSizeAndPosition(rtDropdown, {w, h}, {0.0f, y});
    SetFontSizeBelow(rtDropdown, f);
    // The option list is usually closed (inactive) while the dialog is laid out.
    SetFontSizeBelow(rtDropdownTemplate, f, false);
    // One control height per option: five options at h = 40 give 200.
    SetHeight(rtDropdownTemplate, h * static_cast<float>(rtDropdown->OptionCount()));
    y -= h;
  }
  SetHeight(rtDropdownContentItem, h);

  for (LayoutTarget* menu : {rtMenu, rtMenu2, rtMenu3, rtMenu4, rtMenu5}) {
    // A missing selector leaves no gap, because y moves only for those present.
    if (menu) {
      SetSizeAndPosition(menu, {windowWidth, h}, {0.0f, y});
      y -= 1.5f * h;
    }
  }

  if (rtInput) {
    SetSizeAndPosition(rtInput, {w, h}, {0.0f, y});
    LayoutInput();
    y -= h;
  }

  const auto m = static_cast<int>(rtButtons.size());
  if (m > 0) {
    float a = 5.0f * h;
    float buttonWidth = a - h;
    float x0 = -a * static_cast<float>(m) / 2.0f;
    if (m % 2 == 1) {
      x0 += 0.5f * a;
    }
    // Twice the farther reach from the centre. Three buttons at h = 40 have x0 = -200 and a width
    // of 160, so they reach 280 and need 560.
    const float rowWidth = std::max(-x0 + 0.5f * buttonWidth,
                                    x0 + static_cast<float>(m - 1) * a + 0.5f * buttonWidth) *
                           2.0f;
    if (rowWidth > windowWidth + 2.0f * h) {
      // A row wider than the dialog (three buttons on a phone held upright, more than three
      // anywhere) would put buttons outside the dialog or off the screen: the row shrinks to
      // the inner width, centred, with a quarter control height between the buttons.
      const float gap = 0.25f * h;
      // With an inner width of 400, three buttons and a gap of 10, each button is (400 - 20) / 3,
      // about 126.7 wide.
      buttonWidth = (windowWidth - static_cast<float>(m - 1) * gap) / static_cast<float>(m);
      a = buttonWidth + gap;
      x0 = -0.5f * a * static_cast<float>(m - 1);
    }
    for (int j = 0; j < m; ++j) {
      LayoutTarget* button = rtButtons[static_cast<std::size_t>(j)];
      SetSizeAndPosition(button, {buttonWidth, h}, {x0 + static_cast<float>(j) * a, y});
      SetFontSizeBelow(button, f);
    }
  }
}

void DlgLayoutHelper::LayoutInput() {
  // A dialog whose input lacks a part still gets the rest of its layout.
  try {
    // Checked before the first change, so an incomplete input stays as it was; the exception is
    // caught below and ends as a log line with the dialog's name.
    if (!inputPlaceholder || !inputText || !inputField) {
      throw std::runtime_error("the input needs its placeholder, text and field");
    }
    inputPlaceholder->SetText("");
    inputPlaceholder->SetFontSize(fontSize);
    const std::string& sender = core::GLB::modelData.sender_mail;
    inputText->SetText(sender);
    inputText->SetFontSize(fontSize);
    inputField->SetText(sender);
    inputField->SetFontSize(fontSize);
  } catch (const std::exception& error) {
    platform::Log::Error(dialogName + ", " + error.what());
  }
}

}  // namespace sparescope::screen
