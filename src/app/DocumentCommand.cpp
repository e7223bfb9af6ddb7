/*
 * Turns the command line into a running PDF viewer: ParseDocumentOptions fills a DocumentOptions,
 * DocumentUrl makes the name given into an address, and RunDocument opens a window, starts the
 * viewer and steps a frame loop. The options have to be parsed first, because RunDocument relies
 * on the page being at least 1 and the url not being empty. Without a screenshot path the loop
 * runs until a quit is requested. With one, the state of the dialog is looked at after each frame,
 * until the picture is written or the run ends with status 1.
 */
#include "app/DocumentCommand.h"

#include "app/CommandValues.h"
#include "app/CommandWindow.h"

#include "app/DocumentScreen.h"
#include "net/TransferLimits.h"
#include "platform/clock/Clock.h"
#include "platform/http/CurlHttp.h"
#include "platform/log/Log.h"
#include "platform/ui/UiPainter.h"
#include "platform/window/SdlWindow.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "ui/ScreenShotWithDimensions.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace sparescope::app {

namespace {

// The comparison is case-sensitive and a file URL needs its three slashes; any other text is taken
// as a path.
bool IsUrl(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://") ||
         text.starts_with("file:///");
}

// Finished frames in a row after which the shot is taken even if the fonts still want a rebuild.
constexpr int SETTLE_FRAMES = 3;

}  // namespace

std::optional<std::string> ParseDocumentOptions(const std::vector<std::string>& args,
                                                DocumentOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Options come in pairs, so a lone last argument is reported as lacking a value before its
    // name is looked at.
    if (i + 1 >= args.size()) {
      return arg + " needs a value";
    }
    const std::string& value = args[++i];
    // Once a url is set, a second --document falls through to the unknown argument message.
    if (arg == "--document" && options.url.empty()) {
      options.url = value;
    } else if (arg == "--page") {
      if (!ParseInt(value, options.page) || options.page < 1) {
        return "--page wants a page number from 1, not " + value;
      }
    } else if (arg == "--size") {
      if (std::string error = ParseSizeOption(value, 64, options.width, options.height);
          !error.empty()) {
        return error;
      }
    } else if (arg == "--screenshot") {
      options.screenshot = value;
    } else if (arg == "--timeout") {
      if (!ParseSeconds(value, options.timeout) || options.timeout <= 0.0) {
        return "--timeout wants a positive number of seconds, not " + value;
      }
    } else {
      return "unknown argument " + arg;
    }
  }
  if (options.url.empty()) {
    return "--document needs a PDF file or the URL of one";
  }
  return std::nullopt;
}

std::string DocumentUrl(const std::string& fileOrUrl) {
  return IsUrl(fileOrUrl) ? fileOrUrl : FileUrlOf(fileOrUrl);
}

int RunDocument(const DocumentOptions& options) {
  const std::string url = DocumentUrl(options.url);
  platform::Log::Info("Document " + url + ", page " + std::to_string(options.page));

  auto window = OpenCommandWindow("Sparescope", options.width, options.height, false,
                                  options.screenshot.empty());
  if (!window) {
    return 1;
  }
  // The layout follows the requested size, whatever size the window got; just the density comes
  // from the display.
  screen::HeadlessScreen screenPlatform(options.width, options.height, window->DisplayDpi());
  screen::ScreenInfo::SetPlatform(&screenPlatform);
  screen::ScreenInfo::Reset();

  int result = 0;
  {
    // DocumentScreen is declared last in this block and so destroyed first: its destructor still
    // needs loop and ui to take its parts out of them.
    platform::SteadyClock clock;
    platform::FrameLoop loop(clock);
    platform::CurlHttp http(net::HttpOptionsFromSettings());
    platform::Ui ui;
    platform::UiPainter painter;
    DocumentScreen screen(ui, loop, http, [&loop] { loop.RequestQuit(); });
    loop.SetEventSource(window.get());
    loop.SetRenderCallback([&] {
      const platform::WindowSize size = window->DrawableSize();
      painter.Paint(ui, size.width, size.height);
    });
    loop.SetPresentCallback([&] { window->Swap(); });
    // Pages count from 1 on the command line and from 0 in the viewer: --page 3 opens index 2.
    screen.Open(url, options.page - 1);

    const double start = clock.Now();
    int framesShown = 0;
    while (!loop.QuitRequested()) {
      loop.Step();
      // A run without a screenshot skips the checks below, so neither a failed document nor the
      // timeout closes its window.
      if (options.screenshot.empty()) {
        continue;
      }
      const documents::PDFDlg& pdf = screen.Pdf();
      if (pdf.GetState() == documents::PDFDlg::State::Failed) {
        const std::string& error = pdf.LastError();
        std::fprintf(stderr, "sparescope: %s\n",
                     (error.starts_with("PDF: ") ? error.substr(5) : error).c_str());
        result = 1;
        break;
      }
      // Standing on another page than the one asked for means that the document has no such page.
      if (pdf.GetState() == documents::PDFDlg::State::Shown && pdf.CurPage() != options.page - 1) {
        std::fprintf(stderr, "sparescope: the document has %d pages, no page %d\n", pdf.PageCount(),
                     options.page);
        result = 1;
        break;
      }
      if (clock.Now() - start > options.timeout) {
        std::fprintf(stderr, "sparescope: the page was not drawn after %g s\n", options.timeout);
        result = 1;
        break;
      }
      // Shown, and no sharper picture on its way; the fonts a frame asks for are built before
      // the next one.
      const bool done = pdf.GetState() == documents::PDFDlg::State::Shown && !pdf.Busy();
      // A frame that is busy again sets the count back to 0, so the finished frames must follow
      // one another.
      framesShown = done ? framesShown + 1 : 0;
      // One finished frame is enough when no font waits for a rebuild; otherwise the loop goes on
      // until the third.
      if (framesShown < SETTLE_FRAMES && !(framesShown >= 1 && !ui.Fonts().NeedsRebuild())) {
        continue;
      }
      std::vector<std::uint8_t> rgba;
      if (!painter.PaintToImage(ui, options.width, options.height, rgba,
                                platform::Color(0.0f, 0.0f, 0.0f, 1.0f)) ||
          !ui::WritePng(options.screenshot, options.width, options.height, rgba, true)) {
        std::fprintf(stderr, "sparescope: the screenshot %s could not be written\n",
                     options.screenshot.c_str());
        result = 1;
      } else {
        platform::Log::Info("Took screenshot to: " + options.screenshot.string());
      }
      break;
    }
  }
  // The platform object is a local of this function, so the global pointer to it is cleared before
  // returning.
  screen::ScreenInfo::SetPlatform(nullptr);
  return result;
}

}  // namespace sparescope::app
