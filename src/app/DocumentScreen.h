#pragma once
// The PDF viewer on a screen of its own, for `sparescope --document`: the same dialog the
// viewer screen shows, fed by a download manager of its own, with the timed message for
// errors. Back (or the window's close) ends it through onClose.

#include "documents/PDFDlg.h"
#include "net/DownloadManagerEx.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::app {

class DocumentScreen {
 public:
  // Builds the dialog into ui's root and its components into loop, laid out for the screen
  // metrics' pixel size. http, ui and loop must outlive the screen.
  DocumentScreen(platform::Ui& ui, platform::FrameLoop& loop, platform::HttpClient& http,
                 std::function<void()> onClose, bool clearCacheOnStart = true);
  ~DocumentScreen();
  DocumentScreen(const DocumentScreen&) = delete;
  DocumentScreen& operator=(const DocumentScreen&) = delete;

  // Shows the viewer and fetches the document at url (http://, https:// or file:///), to show
  // page (from 0) once it is there.
  void Open(const std::string& url, int page);
  documents::PDFDlg& Pdf() { return *pdf; }

 private:
  platform::Ui& ui;
  platform::FrameLoop& loop;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Node* node = nullptr;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  documents::PDFDlg* pdf = nullptr;
  std::vector<platform::Component*> components;
  std::vector<platform::Widget*> groups;
};

// The file:/// URL of a local file (made absolute), with the characters a URL cannot carry
// percent-encoded.
std::string FileUrlOf(const std::filesystem::path& file);

}  // namespace sparescope::app
