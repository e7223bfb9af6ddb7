// The document list as the viewer screen builds it (app/DocumentDialogs): rows by automation
// name, the choice, View through the download manager to the PDF viewer's node.

#include "app/DocumentDialogs.h"
#include "documents/AttachmentDlg.h"
#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/http/FakeHttp.h"
#include "platform/log/Log.h"
#include "platform/message/Invoker.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace sparescope::documents {
namespace {

// Clicks the dialog's widgets and reads the results in three places: the widget tree, the download
// queue and the messages that reach the PDF node. The constructor points ScreenInfo at a headless
// screen, builds the widgets, gives them to the dialog with the download manager and the bus, and
// shows it with no documents listed yet. No frame loop runs here, so a test steps a transfer
// itself with http.Poll and then downloads->Update. The screen platform is shared beyond the
// fixture, so the destructor takes it back.
class AttachmentDlgTest : public ::testing::Test {
 protected:
  AttachmentDlgTest() : screenPlatform(1280, 720, 96.0f), clock(1.0 / 60.0) {
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    screen::ScreenInfo::Reset();
    ui.SetViewSize(1280, 720);
    pdfNode = scene.CreateNode("PDFViewer");
    pdfGroup = &ui.Root().Add<platform::Widget>("PdfPanel");
    pdfGroup->ShowGroup(false);
    widgets = app::BuildAttachmentDialog(ui.Root(), 32.0f, 16.0f, [this] { ++backs; });
    // Set before the dialog is built from widgets: this is the group that View makes visible in
    // place of the list.
    widgets.cgOther = pdfGroup;
    widgets.cgSelf->ShowGroup(true);
    downloads = std::make_unique<net::DownloadManagerEx>(
        net::DownloadServices{http, bus, scene, invoker, clock});
    dialog =
        std::make_unique<AttachmentDlg>(AttachmentDlgServices{*downloads, bus, *pdfNode}, widgets);
    // Registered before the node is attached and the dialog shown, so a reset sent during set-up
    // would be counted too; the View test expects none.
    receiver.On("ShowInit", std::function<void()>([this] { ++showInits; }));
    bus.Attach(*pdfNode, receiver);
    dialog->Show();
  }
  // The platform pointer refers to a member, which is destroyed after this body runs, so it is
  // cleared here.
  ~AttachmentDlgTest() override {
    screen::ScreenInfo::SetPlatform(nullptr);
    screen::ScreenInfo::ResetForTests();
    platform::Log::SetStderr(true);
  }
  platform::Button& Row(int i) {
    auto* row = ui.Find<platform::Button>("documents/row/" + std::to_string(i));
    EXPECT_NE(row, nullptr) << i;
    return *row;
  }
  bool ViewUsable() { return ui.Find("documents/view")->Interactable(); }

  // Members are constructed in this order and destroyed in reverse, so the temporary home outlives
  // all the others.
  testing::TempHome home;
  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::Ui ui;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Invoker invoker{clock};
  platform::FakeHttp http;
  platform::Node* pdfNode = nullptr;
  platform::Widget* pdfGroup = nullptr;
  AttachmentDlgWidgets widgets;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  // Below downloads, so the dialog is destroyed while the manager it was given still exists.
  std::unique_ptr<AttachmentDlg> dialog;
  platform::Receiver receiver;
  int showInits = 0;
  int backs = 0;
};

TEST_F(AttachmentDlgTest, RowsNamesAndTheChoice) {
  // Two documents share the description GP-210 and still get a row each. A row's text is the
  // second field, a space, then the file name.
  const std::vector<CadDocument> three = {
      {"GP-200.pdf", "GP-200"}, {"GP-210.pdf", "GP-210"}, {"drawing a.pdf", "GP-210"}};
  dialog->PopulateList("http://host/company/Acme/pump/documents", three);
  ASSERT_EQ(widgets.glg->ChildCount(), 3u);
  EXPECT_EQ(Row(0).Text(), "GP-200 GP-200.pdf");
  EXPECT_EQ(Row(2).Text(), "GP-210 drawing a.pdf");
  // Each name is the folder, a slash and the file name; the space in "drawing a.pdf" is kept as it
  // is.
  EXPECT_EQ(dialog->FileNames(),
            (std::vector<std::string>{"http://host/company/Acme/pump/documents/GP-200.pdf",
                                      "http://host/company/Acme/pump/documents/GP-210.pdf",
                                      "http://host/company/Acme/pump/documents/drawing a.pdf"}));
  EXPECT_EQ(dialog->SelectedId(), -1);
  EXPECT_FALSE(ViewUsable());
  EXPECT_FLOAT_EQ(widgets.rtScrollView->ContentHeight(), 3 * screen::ScreenInfo::GetCtlHeight());

  Row(2).InvokeClick();
  EXPECT_EQ(dialog->SelectedId(), 2);
  EXPECT_TRUE(ViewUsable());
  EXPECT_EQ(Row(2).Background(), AttachmentDlg::CHOSEN);
  // Only one row is chosen at a time: choosing row 0 gives row 2 its plain background back.
  Row(0).InvokeClick();
  EXPECT_EQ(dialog->SelectedId(), 0);
  EXPECT_EQ(Row(2).Background(), AttachmentDlg::ROW);

  // A new list replaces every old row and forgets the choice.
  dialog->PopulateList("file:///docs", {{"one.pdf", "X"}});
  EXPECT_EQ(widgets.glg->ChildCount(), 1u);
  EXPECT_EQ(ui.Find("documents/row/1"), nullptr);
  EXPECT_EQ(Row(0).Text(), "X one.pdf");
  EXPECT_EQ(dialog->SelectedId(), -1);
  EXPECT_FALSE(ViewUsable());

  dialog->PopulateList("file:///docs", {});
  EXPECT_EQ(widgets.glg->ChildCount(), 0u);
  EXPECT_FALSE(ViewUsable());
}

TEST_F(AttachmentDlgTest, ViewQueuesTheChosenDocumentForThePdfViewer) {
  dialog->PopulateList("http://host/docs", {{"a.pdf", "A"}, {"b.pdf", "B"}});
  // Nothing chosen: View does nothing.
  dialog->OnShow();
  // OnShow was called directly, without the button, so the dialog itself has to cope with the id
  // -1.
  EXPECT_EQ(downloads->GetRemainingFiles(), 0);
  EXPECT_EQ(showInits, 0);
  EXPECT_TRUE(widgets.cgSelf->Interactable());

  // An unrelated download goes in first. Had View merely added to the queue, the count below would
  // be 2 and not 1.
  downloads->DownloadFile(pdfNode, "Other", "http://host/other", false);
  Row(1).InvokeClick();
  ui.Find<platform::Button>("documents/view")->InvokeClick();
  // The queue holds the document alone, for the PDF viewer, which was reset.
  EXPECT_EQ(downloads->GetRemainingFiles(), 1);
  EXPECT_EQ(showInits, 1);
  EXPECT_FALSE(widgets.cgSelf->Interactable());
  EXPECT_EQ(widgets.cgSelf->Alpha(), 0.0f);
  EXPECT_TRUE(pdfGroup->Interactable());
  EXPECT_EQ(pdfGroup->Alpha(), 1.0f);
  std::string delivered;
  // Registering this after the click is early enough, because the document is delivered while the
  // loop below runs.
  receiver.On("OnPDFDownload", [&](const platform::MessageArg& arg) {
    delivered = platform::PayloadAs<net::WebData>(arg).url;
  });
  http.Respond("http://host/docs/b.pdf", platform::FakeResponse::Ok("%PDF"));
  // Ends as soon as the document arrives and after four rounds at most, so a lost delivery fails
  // the check below and does not hang the test.
  for (int i = 0; i < 4 && delivered.empty(); ++i) {
    http.Poll();
    downloads->Update();
  }
  EXPECT_EQ(delivered, "http://host/docs/b.pdf");
  ASSERT_FALSE(http.Started().empty());
  // The newest request must carry the size limit meant for documents.
  EXPECT_EQ(http.Started().back()->Request().maxBodyBytes, downloads->Limits().document);

  ui.Find<platform::Button>("documents/back")->InvokeClick();
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace sparescope::documents
