#pragma once
// The application window on SDL2: an OpenGL 3.3 core or an OpenGL ES 3.0 context, buffer swap,
// its events translated into InputEvents for the frame loop, and the platform queries the
// screens need (language, density, folders, clipboard, full screen, display modes).
//
// Headless: on Linux with neither DISPLAY nor WAYLAND_DISPLAY set (and no SDL_VIDEODRIVER
// chosen), SDL's offscreen driver is used, which still gives a real GL context through EGL, so
// tests and thumbnail rendering run without a display.
//
// Sizes: WindowSize() is in the window system's coordinates, DrawableSize() in pixels; they
// differ on high-density displays. Every position in the events is in drawable pixels.

#include "platform/frame/FrameLoop.h"
#include "platform/frame/InputEvent.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace sparescope::platform {

enum class GlApi {
  Core33,  // desktop OpenGL 3.3, core profile
  Es30,    // OpenGL ES 3.0
};

struct WindowOptions {
  std::string title = "Sparescope";
  int width = 1280;
  int height = 720;
  GlApi api = GlApi::Core33;
  bool resizable = true;
  bool fullscreen = false;  // full screen at the desktop's resolution
  bool hidden = false;
  // Waits for the display's refresh in Swap() where the driver can; where it cannot, the
  // frame loop's target frame rate alone limits the rate.
  bool vsync = true;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz; 0 when the system does not say
  bool operator==(const DisplayMode&) const = default;
};

class SdlWindow : public EventSource {
 public:
  // Opens the window and its GL context, made current. Null, with a log line naming SDL's
  // error, when SDL, the window or the context cannot be made.
  static std::unique_ptr<SdlWindow> Create(const WindowOptions& options = {});
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Translates the pending SDL events. The first call also reports the drawable size as a
  // ResizeEvent, so the input snapshot knows the view before anything moves.
  void PollEvents(std::vector<InputEvent>& out) override;

  void MakeCurrent();
  void Swap();
  // A GL function for a loader; null when the driver has none of that name.
  void* GetProcAddress(const char* name) const;
  GlApi Api() const { return api; }
  bool VsyncActive() const { return vsync; }
  // "x11", "wayland", "offscreen", ...
  std::string VideoDriver() const;
  // The GL renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)"); "(Unknown GPU)" when the
  // driver does not say.
  std::string GraphicsDeviceName() const;

  WindowSize Size() const;
  WindowSize DrawableSize() const;
  // Resizes the (windowed) window; false with a log line when the size is not positive.
  bool SetSize(int width, int height);
  // Full screen at the desktop's resolution, or back to the window. False with a log line on
  // failure (the state is then unchanged).
  bool SetFullscreen(bool fullscreen);
  bool IsFullscreen() const;
  // Windowed: the window gets this size. Full screen: the display switches to the closest mode
  // it offers. False with a log line on failure.
  bool SetResolution(int width, int height, bool fullscreen);

  // The modes of the display the window is on, as SDL orders them (largest first), without
  // repeats; at least the current mode when the driver lists none.
  std::vector<DisplayMode> DisplayModes() const;
  // The mode the display runs in now; std::nullopt when SDL cannot tell.
  std::optional<DisplayMode> CurrentResolution() const;
  // Pixels per inch of the window's display, where the system has a figure; std::nullopt
  // otherwise (the caller falls back to its own value).
  std::optional<float> DisplayDpi() const;

  // The clipboard's text; empty when it holds none.
  std::string ClipboardText() const;
  bool SetClipboardText(std::string_view text);

  // Text input (the on-screen keyboard on phones) on and off; on at start on desktops.
  void StartTextInput();
  void StopTextInput();
  // Where the text being typed is, in drawable pixels from the top left: the input method
  // shows its candidates beside it.
  void SetTextInputArea(int x, int y, int width, int height);

  // The English name of the system language ("German" for every German locale), from the
  // environment and SDL's preferred locales; "Unknown" when nothing names one.
  static std::string SystemLanguage();
  // The persistent data folder and the user's documents folder (see Fs).
  static std::filesystem::path DataFolder();
  static std::filesystem::path DocumentsFolder();

 private:
  SdlWindow() = default;
  int DisplayIndex() const;
  float PixelScaleX() const;
  float PixelScaleY() const;

  SDL_Window* window = nullptr;
  void* context = nullptr;
  GlApi api = GlApi::Core33;
  bool vsync = false;
  bool sizeReported = false;
};

}  // namespace sparescope::platform
