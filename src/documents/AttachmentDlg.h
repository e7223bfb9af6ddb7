#pragma once
// The document list of the current selection: one row per document ("orderNumber drawingFile"),
// named "documents/row/N" (N from 0), in a one-column grid inside a scroll view, and a button
// bar with View and Back. View stays disabled until a row is chosen; it hides this dialog,
// shows the PDF viewer, empties the download queue, queues the chosen document (the cache
// allowed) for the PDF viewer's node as "OnPDFDownload" and sends that node "ShowInit".
// Back is bound by the screen to its close action.

#include "documents/CadDocument.h"

#include "net/DownloadManagerEx.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Label.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::documents {

// Makes a fresh row (a button with one text label) from the screen's template.
using RowTemplate = std::function<std::shared_ptr<platform::Button>()>;

struct AttachmentDlgWidgets {
  platform::Widget* rtWindow = nullptr;
  platform::ScrollView* rtScrollView = nullptr;  // its content holds glg
  platform::GridLayout* glg = nullptr;
  platform::Widget* cgSelf = nullptr;
  platform::Widget* cgOther = nullptr;  // the PDF viewer's group
  platform::Widget* rtButtonBar = nullptr;
  platform::Button* viewBtn = nullptr;
  platform::Button* rtBack = nullptr;
  RowTemplate buttonTemplate;
};

struct AttachmentDlgServices {
  net::DownloadManagerEx& downloadManager;
  platform::MessageBus& bus;
  // The PDF viewer's node: receives "OnPDFDownload" and "ShowInit".
  const platform::Node& pdfNode;
};

class AttachmentDlg {
 public:
  AttachmentDlg(AttachmentDlgServices services, AttachmentDlgWidgets widgets);

  // Lays the dialog out for the current screen: the bar at the bottom, the list above it.
  void CalculateLayout();
  // ScreenInfo::Init(), then CalculateLayout().
  void Show();
  // Replaces the rows with one per document of attachments, whose files lie below docPath;
  // no row is chosen and View is disabled.
  void PopulateList(const std::string& docPath, const std::vector<CadDocument>& attachments);
  // A row was clicked: it becomes the chosen one and View is enabled.
  void OnSelect(platform::Button& btn);
  // View: opens the chosen document in the PDF viewer; nothing without a chosen row.
  void OnShow();
  static void ChangeCanvasGroup(platform::Widget* cg, bool value);

  int SelectedId() const { return selectedId; }
  const std::vector<std::string>& FileNames() const { return fileNames; }
  const std::vector<platform::Button*>& Buttons() const { return buttons; }

  // The row's colour, and the chosen row's.
  static const platform::Color ROW;
  static const platform::Color CHOSEN;

 private:
  void SetViewUsable(bool usable);

  AttachmentDlgServices services;
  AttachmentDlgWidgets widgets;
  std::vector<platform::Button*> buttons;
  int selectedId = -1;
  std::vector<std::string> fileNames;
  float ctlHeight = 32.0f;
  int fontSize = 16;
  int width = 0;
  int height = 0;
};

}  // namespace sparescope::documents
