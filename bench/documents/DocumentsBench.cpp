// Open-to-shown time of a PDF page in the viewer's PDF dialog against `mutool draw` of the same
// page at the same resolution (144 dpi: twice the page's size, as the dialog draws it), run in
// turns in one run so a busy machine slows both alike. Ours runs in process: from the delivery
// of the document's bytes to the first frame that shows the page (frames run back to back, the
// dialog laid out for 1280 x 720); mutool is a whole process that writes its picture to
// /dev/null. Also printed: the renderer alone (open and draw on its worker, no UI) and the
// longest frame while a page was on its way, which is what the user would feel. ratio* sets
// ours against mutool less its own start (a blank page drawn the same way).
//
//   bench_documents [RUNS] [FILE.pdf ...]     defaults: 9 runs, the two Debian PDFs of the tests

#include "app/DocumentDialogs.h"
#include "core/LNG.h"
#include "documents/PDFDlg.h"
#include "net/WebData.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace sparescope;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

std::vector<std::uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Shown {
  double ms = 0.0;
  double longestFrameMs = 0.0;
  int pageCount = 0;
};

// The dialog as the screens build it, on a loop whose frames run back to back.
Shown OursOpenToShown(const std::vector<std::uint8_t>& bytes, int page) {
  platform::SteadyClock clock;
  platform::FrameLoop loop(clock);
  loop.SetTargetFrameRate(-1);
  platform::Ui ui;
  ui.SetViewSize(1280, 720);
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Node* node = scene.CreateNode("PDFViewer");
  app::PdfDialogParts parts =
      app::BuildPdfDialog(ui.Root(), screen::ScreenInfo::GetCtlHeight(), 16.0f);
  loop.Add<platform::UiComponent>(ui);
  auto& pdf = loop.Add<documents::PDFDlg>(documents::PdfDlgServices{bus, *node}, parts.widgets);
  parts.widgets.cgSelf->ShowGroup(true);
  pdf.startPage = page;
  // The fonts the dialog's texts need are built in the first frames, as at a screen's start.
  for (int frame = 0; frame < 3; ++frame) {
    loop.Step();
  }

  net::WebData wd;
  wd.SetBytes(bytes);
  Shown shown;
  const auto begin = Clock::now();
  bus.Send(node, "OnPDFDownload", platform::Payload::Of(std::move(wd)));
  while (pdf.GetState() != documents::PDFDlg::State::Shown &&
         pdf.GetState() != documents::PDFDlg::State::Failed) {
    const auto frame = Clock::now();
    loop.Step();
    shown.longestFrameMs = std::max(shown.longestFrameMs, Ms(Clock::now() - frame));
  }
  shown.ms = Ms(Clock::now() - begin);
  shown.pageCount = pdf.PageCount();
  if (pdf.GetState() == documents::PDFDlg::State::Failed) {
    std::fprintf(stderr, "bench_documents: %s\n", pdf.LastError().c_str());
    shown.ms = -1.0;
  }
  loop.Remove(pdf);
  return shown;
}

double RendererAlone(const std::vector<std::uint8_t>& bytes, int page) {
  platform::PdfRenderer renderer;
  const auto begin = Clock::now();
  auto opened = renderer.Open(bytes);
  while (!opened->Ready()) {
    std::this_thread::yield();
  }
  auto drawn = renderer.Render(opened->Document(), page, 2.0f);
  while (!drawn->Ready()) {
    std::this_thread::yield();
  }
  return Ms(Clock::now() - begin);
}

double Mutool(const std::string& file, int page) {
  const std::string pageText = std::to_string(page + 1);
  std::vector<std::string> args = {"mutool", "draw", "-q",        "-r", "144",   "-F",
                                   "pam",    "-o",   "/dev/null", file, pageText};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  // Its notes on stderr ("ICC support is not available") are not part of the figures.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "mutool", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1.0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = Ms(Clock::now() - begin);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    files = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
             "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};
  }
  platform::Log::SetStderr(false);
  screen::HeadlessScreen screenPlatform(1280, 720, 96.0f);
  screen::ScreenInfo::SetPlatform(&screenPlatform);
  core::LNG::Init();
  if (Mutool(files.front(), 0) < 0.0) {
    std::fprintf(stderr,
                 "bench_documents: mutool is missing or failed "
                 "(bash scripts/install-deps.sh --bench)\n");
    return 1;
  }
  // mutool's own start, loading and writing: a blank one-point page, so the figures can also be
  // read against the drawing alone.
  const std::string blank = "/tmp/bench_documents_blank.pdf";
  std::ofstream(blank) << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >> endobj\n"
                          "trailer << /Root 1 0 R >>\n%%EOF\n";
  std::vector<double> starts;
  for (int run = 0; run < runs; ++run) {
    starts.push_back(Mutool(blank, 0));
  }
  const double start = Median(starts);
  std::remove(blank.c_str());
  std::printf("mutool on a blank page (its process start): %.1f ms\n", start);
  std::printf("%-28s %5s %10s %10s %8s %10s %12s %14s\n", "document", "page", "ours ms",
              "mutool ms", "ratio", "ratio*", "renderer ms", "longest frame");
  for (const std::string& file : files) {
    const auto bytes = ReadBytes(file);
    const int pages = OursOpenToShown(bytes, 0).pageCount;
    if (pages <= 0) {
      std::fprintf(stderr, "bench_documents: %s cannot be shown\n", file.c_str());
      return 1;
    }
    for (int page : {0, pages / 2}) {
      std::vector<double> ours, reference, alone, frames;
      for (int run = 0; run < runs; ++run) {
        const Shown shown = OursOpenToShown(bytes, page);
        ours.push_back(shown.ms);
        frames.push_back(shown.longestFrameMs);
        reference.push_back(Mutool(file, page));
        alone.push_back(RendererAlone(bytes, page));
      }
      const std::string name = file.substr(file.rfind('/') + 1);
      const double o = Median(ours);
      const double m = Median(reference);
      std::printf("%-28s %5d %10.1f %10.1f %8.2f %10.2f %12.1f %11.1f ms\n", name.c_str(), page + 1,
                  o, m, o / m, o / std::max(0.1, m - start), Median(alone),
                  *std::max_element(frames.begin(), frames.end()));
    }
  }
  screen::ScreenInfo::SetPlatform(nullptr);
  return 0;
}
