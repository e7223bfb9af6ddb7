#pragma once
// The immediate-mode document list (ui::Gui): a caption, the documents one per row in a list
// that is dragged with the pointer, and a bar with Show and Back. A press shorter than
// clickDelay chooses the row under the pointer when it ends; a longer one drags the list and
// chooses the row under the pointer once clickDelay has passed. Show asks the hosting web page
// to open docPath + "/" + the chosen file in a new window, the address handed over as data;
// where there is no hosting page (desktop and phone builds) it opens the document in the PDF
// viewer instead. Back does nothing but end the GUI pass: closing the list belongs to the
// screen that shows it.
//
// Coordinates of the layout rectangles are GUI coordinates (origin top left, y down), as the
// list is designed; drawing and input convert to the UI's (origin bottom left).

#include "documents/CadDocument.h"

#include "platform/frame/Component.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskScheduler.h"
#include "platform/ui/UiTypes.h"
#include "ui/Gui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::documents {

class Attachments final : public platform::Component {
 public:
  // Set with the screen definition.
  ui::GuiStyle evenStyle, oddStyle, selectedStyle, buttonStyle, captionStyle;
  platform::Color evenBg{0.97f, 0.97f, 0.98f, 1.0f};
  platform::Color oddBg{0.91f, 0.92f, 0.94f, 1.0f};
  platform::Color highlightBg{0.72f, 0.82f, 0.97f, 1.0f};
  platform::Color captionBg{0.13f, 0.17f, 0.24f, 1.0f};
  std::string docPath;
  // Asks the hosting web page to open url in a new window ("_blank"); false when there is no
  // such page. Empty: none.
  std::function<bool(const std::string& url)> openInPage;
  // Where there is no hosting page: opens url in the PDF viewer. Empty: Show does nothing.
  std::function<void(const std::string& url)> openInViewer;

  std::vector<CadDocument> items;
  int row = -1;
  glm::vec2 scrollPos{0.0f};
  platform::UiRect scrollScreen{8, 40, 0, 0};
  platform::UiRect scrollRange{0, 0, 0, 0};
  platform::UiRect btnBar{0, 0, 0, 0};
  bool recalcLayout = false;
  float downTime = 0.0f;
  glm::vec2 startPosFinger{0.0f};
  glm::vec2 startPosScroll{0.0f};
  float clickDelay = 0.25f;
  bool ignoreEscape = false;

  // The Gui whose passes draw the list; its GuiComponent calls OnGui.
  explicit Attachments(ui::Gui& gui) : gui(gui) {}

  std::string_view Name() const override { return "Attachments"; }
  // ScreenInfo and LNG set up, the styles made.
  void Awake() override;
  void Update() override;

  // Starts showing the documents a; r is not used.
  void Show(const platform::UiRect& r, std::vector<CadDocument> a);
  void Hide() {}
  bool Shown() const { return shown; }
  // tmp with text colour clr, background tx, middle-left alignment and the small font size.
  static ui::GuiStyle SetStyle(ui::GuiStyle tmp, const platform::Color& clr,
                               const platform::Color& tx);
  // The row under a screen position (UI coordinates), at most the last row (-1 without rows).
  int TouchToRowIndex(glm::vec2 touchPos) const;
  // One GUI pass.
  void OnGui(ui::Gui& gui);
  // The address Show hands over for row.
  std::string UrlOf(int index) const;

 private:
  platform::Task CloseDelayed();
  platform::UiRect ToUi(const platform::UiRect& gui) const;
  bool Inside(glm::vec2 uiPoint, const platform::UiRect& guiRect) const;
  bool Button(ui::Gui& gui, const platform::UiRect& rect, const std::string& text, bool enabled);

  ui::Gui& gui;
  std::unique_ptr<platform::TaskOwner> tasks;
  bool shown = false;
  int width = 0;
  int height = 0;
};

}  // namespace sparescope::documents
