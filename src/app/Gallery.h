#pragma once
// The UI gallery: one of each widget, the kinds of text field with letters of several
// alphabets and fitted texts, each dialog shape of the dialog layout (title and buttons; two
// text rows; message; input; drop-down; five selectors), made by the screens' DialogBuilder,
// so they look as the screens show them; a tree view with three levels, a popup list, a timed
// message and the spinner, laid out with the screen metrics of a chosen size and density.
// Everything does not fit one screen at its true size, so the items flow
// onto pages; the screenshot of page n > 1 goes to "<name>-<n>.png" beside the first.
//
//   sparescope --gallery --screenshot FILE.png [--size WxH] [--dpi N] [--lang de|en]
//   sparescope --gallery --play SCRIPT [--record SCRIPT] [--size WxH] [--dpi N] [--lang de|en]
//
// With --play (or --record alone) the gallery stays open for use, page by page, driven by the
// replay script; the program ends with the script's quit (or the window's close) with 0, or
// with a failed line's message and exit status 2.

#include "platform/frame/FrameLoop.h"
#include "platform/message/MessageBus.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {

struct GalleryOptions {
  std::filesystem::path screenshot;
  int width = 1280;
  int height = 720;
  std::optional<float> dpi;  // none: the display's, else 96
  std::string language = "en";
  std::filesystem::path play;    // a replay script to run
  std::filesystem::path record;  // where to record the user's actions
};

// Reads the gallery's arguments (argv without the program name); a message on bad input.
std::optional<std::string> ParseGalleryOptions(const std::vector<std::string>& args,
                                               GalleryOptions& options);

class Gallery {
 public:
  // Builds every item into ui's root on the current screen metrics (ScreenInfo) and texts
  // (LNG); its components go into loop.
  Gallery(platform::Ui& ui, platform::FrameLoop& loop, bool german);
  ~Gallery();
  Gallery(const Gallery&) = delete;
  Gallery& operator=(const Gallery&) = delete;

  int PageCount() const { return static_cast<int>(pages.size()); }
  // Shows page index (0-based) alone.
  void ShowPage(int index);
  // The page widgets (for tests: labels and their rectangles).
  platform::Widget& Page(int index) const { return *pages.at(static_cast<std::size_t>(index)); }

 private:
  struct Item;
  void BuildWidgetsCard(Item& item);
  void BuildTreeCard(Item& item);
  void BuildSpinner(Item& item);
  void BuildPopup(Item& item);
  void BuildTimedMessage(Item& item);
  // Builds the text card into card; returns its size.
  glm::vec2 BuildTextCard(platform::Widget& card);
  void BuildDialog(Item& item, int shape);
  void Paginate();
  const char* Text(const char* english, const char* german) const;

  platform::Ui& ui;
  platform::FrameLoop& loop;
  bool german;
  float h;
  float f;
  platform::Scene scene;
  platform::MessageBus bus;
  std::vector<std::unique_ptr<Item>> items;
  std::vector<platform::Widget*> pages;
  platform::InputField* editing = nullptr;  // focused while its page is shown
  struct Holder;
  std::unique_ptr<Holder> holder;
};

// Opens the window, shows the gallery, writes the screenshots after the first frames and
// returns the process's exit code.
int RunGallery(const GalleryOptions& options);

}  // namespace sparescope::app
