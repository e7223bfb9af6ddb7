// The documents of the viewer screen as the application builds it: the toolbar's documents
// button lists the drawings of the selection, View fetches one through the download manager
// and the PDF viewer shows it; Back goes to the list and from there to the model.

#include "DemoFolder.h"
#include "app/ViewCommand.h"
#include "app/ViewerScreen.h"
#include "platform/clock/Clock.h"
#include "platform/http/CurlHttp.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "support/TempHome.h"
#include "support/ViewerStatics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace sparescope::app {
namespace {

namespace toolbar = viewer::toolbar;

class DocumentsScreenTest : public ::testing::Test {
 protected:
  DocumentsScreenTest() : screenPlatform(1280, 720), clock(1.0 / 60.0), loop(clock) {
    testing::ResetStatics();
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
  }
  ~DocumentsScreenTest() override {
    screen.reset();
    screen::ScreenInfo::SetPlatform(nullptr);
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }
  // Frames until done() holds; files are read and pages drawn on worker threads, so real time
  // passes between the frames.
  template <class Done>
  bool RunUntil(Done done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void ClickOn(const platform::Widget& widget) {
    ui.RefreshLayout();
    const glm::vec2 raw =
        platform::UiToTopLeft(widget.Rect().Center(), static_cast<float>(ui.ViewHeight()));
    Frame({platform::MouseMoveEvent{raw.x, raw.y},
           platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
    Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
  }
  bool Shown(const char* group) {
    platform::Widget* found = ui.Find(group);
    return found && found->EffectiveAlpha() > 0.0f && found->EffectiveInteractable();
  }

  testing::TempHome home;
  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Ui ui;
  std::unique_ptr<ViewerScreen> screen;
};

TEST_F(DocumentsScreenTest, TheDocumentsButtonListsTheDrawingOfTheSelectedPartAndViewShowsIt) {
  testing::DemoFolder demo;
  ASSERT_TRUE(demo.written);
  // The part with a drawing of its own.
  int part = -1;
  for (std::size_t i = 0; i < demo.model.elements.size() && part < 0; ++i) {
    if (demo.model.elements[i].description.starts_with("Drive gear")) {
      part = static_cast<int>(i);
    }
  }
  ASSERT_GE(part, 0);
  const std::string orderNumber = demo.model.elements[static_cast<std::size_t>(part)].orderNumber;

  platform::CurlHttp http;
  ASSERT_TRUE(WriteModelSettings(ModelSettingsFor(demo.DataUrl(), "1")));
  screen = std::make_unique<ViewerScreen>(ui, loop, http);
  ASSERT_TRUE(RunUntil([&] { return screen->Ready(); }));

  char rowName[16];
  std::snprintf(rowName, sizeof rowName, "Button%06d", part);
  // The row may lie below the list's visible part: clicked as --select does.
  screen->Widgets().glgList->Find(rowName)->Find("Select")->As<platform::Button>()->InvokeClick();
  ASSERT_EQ(screen->Manager().selectedId, part);
  platform::Button& documentsButton = *screen->Widgets().toolbarButtons[toolbar::DOCUMENTS];
  ASSERT_TRUE(documentsButton.Interactable());
  ClickOn(documentsButton);

  // The panel lists the part's one drawing, not "No documents to show".
  EXPECT_TRUE(Shown("DocumentsPanel"));
  auto* row = ui.Find<platform::Button>("documents/row/0");
  ASSERT_NE(row, nullptr) << "the documents panel lists nothing";
  EXPECT_EQ(row->Text(), orderNumber + " " + orderNumber + ".pdf");
  EXPECT_EQ(ui.Find("documents/row/1"), nullptr);
  auto* view = ui.Find<platform::Button>("documents/view");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Interactable());
  EXPECT_EQ(screen->Attachments().FileNames().front(),
            testing::FileUrl(demo.Folder() / "documents" / (orderNumber + ".pdf")));

  ClickOn(*row);
  EXPECT_EQ(screen->Attachments().SelectedId(), 0);
  EXPECT_TRUE(view->Interactable());
  ClickOn(*view);
  EXPECT_TRUE(Shown("PdfPanel"));
  EXPECT_FALSE(Shown("DocumentsPanel"));
  ASSERT_TRUE(RunUntil([&] { return screen->Pdf().GetState() == documents::PDFDlg::State::Shown; }))
      << screen->Pdf().LastError();
  EXPECT_NE(screen->Pdf().Picture(), nullptr);
  EXPECT_EQ(ui.Find<platform::Label>("PageCounter")->Text(),
            "1/" + std::to_string(screen->Pdf().PageCount()));

  // Back to the list, which keeps its rows, and from there to the model.
  ClickOn(*ui.Find("pdf/close"));
  EXPECT_TRUE(Shown("DocumentsPanel"));
  EXPECT_FALSE(Shown("PdfPanel"));
  EXPECT_EQ(screen->Pdf().Picture(), nullptr);
  EXPECT_NE(ui.Find("documents/row/0"), nullptr);
  ClickOn(*ui.Find("documents/back"));
  EXPECT_FALSE(Shown("DocumentsPanel"));
  EXPECT_TRUE(Shown("MainView"));
}

TEST_F(DocumentsScreenTest, WithNothingSelectedTheListHoldsEveryDocumentOfTheModel) {
  testing::DemoFolder demo;
  platform::CurlHttp http;
  ASSERT_TRUE(WriteModelSettings(ModelSettingsFor(demo.DataUrl(), "1")));
  screen = std::make_unique<ViewerScreen>(ui, loop, http);
  ASSERT_TRUE(RunUntil([&] { return screen->Ready(); }));
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::DOCUMENTS]);
  ASSERT_EQ(screen->Attachments().Buttons().size(), demo.model.drawings.size());
  for (std::size_t i = 0; i < demo.model.drawings.size(); ++i) {
    const std::string file = demo.model.DrawingFile(demo.model.drawings[i]);
    EXPECT_EQ(screen->Attachments().Buttons()[i]->Name(), "documents/row/" + std::to_string(i));
    EXPECT_TRUE(screen->Attachments().Buttons()[i]->Text().ends_with(" " + file));
  }
}

}  // namespace
}  // namespace sparescope::app
