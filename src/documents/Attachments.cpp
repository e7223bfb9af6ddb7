/*
 * Draws the document list anew in each GUI pass and tracks the pointer separately in Update. The
 * two meet in row and scrollPos: Update changes them from presses and drags, and OnGui reads them
 * to place and highlight rows and to enable the Show button. Show must run first, since it stores
 * the screen size that the coordinate conversions need and requests the scroll range that the next
 * OnGui pass computes.
 */
#include "documents/Attachments.h"

#include "core/LNG.h"
#include "core/Metrics.h"
#include "platform/frame/FrameLoop.h"
#include "screen/ScreenInfo.h"

#include <algorithm>
#include <cmath>

namespace sparescope::documents {

namespace {

const platform::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
const platform::Color BLACK{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

ui::GuiStyle Attachments::SetStyle(ui::GuiStyle tmp, const platform::Color& clr,
                                   const platform::Color& tx) {
  tmp.text.color = clr;
  tmp.background = tx;
  tmp.text.horizontal = platform::HorizontalAlign::Left;
  tmp.text.vertical = platform::VerticalAlign::Middle;
  // The font size is read once, when Awake builds the styles, so a later change of the metric does
  // not reach them.
  tmp.text.fontSize = static_cast<float>(core::Metrics::smallFontSize);
  return tmp;
}

void Attachments::Awake() {
  tasks = std::make_unique<platform::TaskOwner>(Loop().GetTasks());
  screen::ScreenInfo::Init();
  core::LNG::Init();
  captionStyle = SetStyle(captionStyle, WHITE, captionBg);
  selectedStyle = SetStyle(selectedStyle, BLACK, highlightBg);
  evenStyle = SetStyle(evenStyle, BLACK, evenBg);
  oddStyle = SetStyle(oddStyle, BLACK, oddBg);
  buttonStyle.text.fontSize = static_cast<float>(core::Metrics::smallFontSize);
  buttonStyle.text.horizontal = platform::HorizontalAlign::Center;
  buttonStyle.background = platform::Color(0.16f, 0.44f, 0.85f, 1.0f);
  buttonStyle.text.color = WHITE;
}

void Attachments::Show(const platform::UiRect&, std::vector<CadDocument> a) {
  items = std::move(a);
  // The earlier choice is an index into the replaced items, so it is dropped. scrollPos keeps its
  // value, and OnGui clamps it to the new range while nothing is pressed.
  row = -1;
  const glm::ivec2 size = screen::ScreenInfo::GetPixelSize();
  width = size.x;
  height = size.y;
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const auto c = static_cast<float>(core::Metrics::ctlHeight);
  // With a height of 600 and c = 40 the list runs from 40 to 560, between the caption and the bar.
  scrollScreen = {0.0f, c, w, h - 2.0f * c};
  btnBar = {0.0f, h - c, w, c};
  recalcLayout = true;
  shown = true;
}

platform::UiRect Attachments::ToUi(const platform::UiRect& r) const {
  // A GUI rectangle is placed by its top edge and a UI one by its bottom edge, so its own height
  // is subtracted too. On a screen 600 high, y = 40 with height 40 becomes 520.
  return {r.x, static_cast<float>(height) - r.y - r.height, r.width, r.height};
}

bool Attachments::Inside(glm::vec2 uiPoint, const platform::UiRect& guiRect) const {
  return ToUi(guiRect).Contains(uiPoint);
}

int Attachments::TouchToRowIndex(glm::vec2 touchPos) const {
  const float c = static_cast<float>(core::Metrics::ctlHeight);
  if (c <= 0.0f) {
    return -1;
  }
  // The touch is turned into a distance from the top, the scroll is added and the caption's height
  // removed. With height 600, c = 40, scroll 20 and a touch at y = 500 this gives (20 + 100 - 40)
  // / 40 = 2, the third row.
  const int index = static_cast<int>(
      std::trunc((scrollPos.y + (static_cast<float>(height) - touchPos.y) - c) / c));
  // A touch in the blank area below the rows picks the last one: with 3 documents, index 7 becomes
  // 2.
  return std::min(index, static_cast<int>(items.size()) - 1);
}

std::string Attachments::UrlOf(int index) const {
  // The index is not checked here, so it must be a valid position in items. The slash is added
  // regardless of how docPath ends.
  return docPath + "/" + items[static_cast<std::size_t>(index)].drawingFile;
}

bool Attachments::Button(ui::Gui& g, const platform::UiRect& rect, const std::string& text,
                         bool enabled) {
  // A copy is faded, so the shared buttonStyle stays as it is for the next button.
  ui::GuiStyle style = buttonStyle;
  if (!enabled) {
    style.background.a *= 0.35f;
    style.text.color.a *= 0.5f;
  }
  g.Box(ToUi(rect), text, style);
  const ui::GuiEvent& event = g.Current();
  if (enabled && event.type == ui::GuiEventType::MouseUp &&
      event.button == platform::MouseButton::Left && ToUi(rect).Contains(event.mousePosition)) {
    // Using up the event keeps a control later in the same pass from reacting to this release as
    // well.
    g.UseEvent();
    return true;
  }
  return false;
}

void Attachments::OnGui(ui::Gui& g) {
  if (!shown) {
    return;
  }
  const float c = static_cast<float>(core::Metrics::ctlHeight);
  const float w = static_cast<float>(width);
  if (recalcLayout) {
    scrollRange.width = w;
    // The range is at least as high as the visible area, so the upper bound of the clamp below
    // cannot be negative.
    scrollRange.height = std::max(static_cast<float>(items.size()) * c, scrollScreen.height);
    recalcLayout = false;
  }
  // The list first, the caption and the bar over the rows that leave its area.
  ui::GuiStyle area;
  area.background = evenBg;
  g.Box(ToUi(scrollScreen), "", area);
  const platform::Input& input = Loop().GetInput();
  const bool pressing =
      input.MouseButtonHeld(platform::MouseButton::Left) || input.TouchCount() > 0;
  // During a press the list may be dragged past either end. It returns to the valid range in the
  // first pass after the release.
  if (!pressing) {
    scrollPos.y = std::clamp(scrollPos.y, 0.0f, scrollRange.height - scrollScreen.height);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const float top = scrollScreen.y + static_cast<float>(i) * c - scrollPos.y;
    // Only rows entirely outside the area are skipped. A row that is partly visible is drawn
    // whole, and the caption or the bar then covers what sticks out.
    if (top + c <= scrollScreen.y || top >= scrollScreen.y + scrollScreen.height) {
      continue;
    }
    const ui::GuiStyle& style = static_cast<int>(i) == row ? selectedStyle
                                : i % 2 == 1               ? oddStyle
                                                           : evenStyle;
    g.Label(ToUi({0.0f, top, 8.0f, c}), "", style);
    ui::GuiStyle text = style;
    text.padding = 16.0f;
    g.Label(ToUi({0.0f, top, w, c}), items[i].drawingFile, text);
  }
  g.Label(ToUi({0.0f, 0.0f, w, c}), core::LNG::Get("GUI_ATTACHMENT", "Available documents"),
          captionStyle);
  ui::GuiStyle bar;
  bar.background = captionBg;
  g.Box(ToUi(btnBar), "", bar);
  const float b = static_cast<float>(core::Metrics::btnHeight);
  const float y = btnBar.y + static_cast<float>(core::Metrics::btnBorder);
  if (Button(g, {16.0f, y, 4.0f * b, b}, core::LNG::Get("GUI_SHOW", "Show"), row != -1)) {
    const std::string url = UrlOf(row);
    // The viewer is the fallback when openInPage is empty or returns false.
    if (!(openInPage && openInPage(url)) && openInViewer) {
      openInViewer(url);
    }
    return;
  }
  if (Button(g, {4.0f * b + 16.0f, y, 4.0f * b, b}, core::LNG::Get("GUI_BACK", "Back"), true)) {
    return;
  }
}

void Attachments::Update() {
  if (!shown) {
    return;
  }
  platform::Input& input = Loop().GetInput();
  const float now = static_cast<float>(Loop().GetClock().Time());
  if (input.KeyReleased(platform::Key::Escape)) {
    // The flag stays set until CloseDelayed clears it in the next frame, so code that checks it
    // can tell that this key press has already been handled.
    ignoreEscape = true;
    input.Reset();
    tasks->Start(CloseDelayed(), "Attachments.CloseDelayed");
    return;
  }
  const auto press = [&](glm::vec2 at) {
    downTime = now;
    startPosFinger = at;
    row = -1;
    startPosScroll = scrollPos;
  };
  const auto drag = [&](glm::vec2 at) {
    // Positions here have y pointing up, so moving the pointer up by 30 adds 30 to the scroll and
    // the rows follow the pointer.
    scrollPos.y = startPosScroll.y + (at.y - startPosFinger.y);
    // Because press resets row to -1, a long press picks a row once, and further dragging does not
    // change it.
    if (row == -1 && now - downTime > clickDelay) {
      row = TouchToRowIndex(at);
    }
  };
  if (input.TouchCount() == 0) {
    const glm::vec2 pointer = input.MousePosition();
    if (input.MouseButtonHeld(platform::MouseButton::Left) && Inside(pointer, scrollScreen)) {
      if (input.MouseButtonPressed(platform::MouseButton::Left)) {
        press(pointer);
      } else {
        drag(pointer);
      }
    }
    // The button no longer counts as held in the frame of its release, so a short click is handled
    // apart from the branch above.
    if (input.MouseButtonReleased(platform::MouseButton::Left) && now - downTime < clickDelay &&
        Inside(pointer, scrollScreen)) {
      row = TouchToRowIndex(pointer);
    }
    return;
  }
  // Only the first touch counts, and it has no effect while it is outside the list.
  const platform::Touch& touch = input.GetTouch(0);
  if (!Inside(touch.position, scrollScreen)) {
    return;
  }
  if (touch.phase == platform::TouchPhase::Began) {
    press(touch.position);
  } else if (touch.phase == platform::TouchPhase::Ended) {
    if (now - downTime < clickDelay) {
      row = TouchToRowIndex(touch.position);
    }
  } else {
    drag(touch.position);
  }
}

platform::Task Attachments::CloseDelayed() {
  co_await platform::NextFrame{};
  ignoreEscape = false;
}

}  // namespace sparescope::documents
