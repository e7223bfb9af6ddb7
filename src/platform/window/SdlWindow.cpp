/*
 * Opens an SDL2 window with an OpenGL or OpenGL ES context, turns SDL's event queue into
 * InputEvents, and answers questions about the display, clipboard and language. Create() runs in a
 * fixed order (hints, SDL start, GL attributes, window, context, swap interval), because each step
 * depends on what the earlier ones set up. PollEvents() scales positions from window coordinates
 * to drawable pixels, and SetTextInputArea() divides by the same factors to go back. Display
 * queries go through DisplayIndex(), so they follow the window when it moves to another display.
 */
#include "platform/window/SdlWindow.h"

#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/window/SystemLanguage.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sparescope::platform {

namespace {
// SDL keeps one current error text, so this has to run right after the failing call, before
// another SDL call can replace it.
void LogSdlError(std::string_view what) {
  Log::Error("SdlWindow: " + std::string(what) + " failed: " + SDL_GetError());
}

// A variable that is set but empty counts as unset.
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// SDL reads this hint while its video subsystem starts, so the call has to come before
// SDL_InitSubSystem. One non-empty variable of the three is enough to leave the choice of driver
// to SDL.
void ChooseVideoDriver() {
#if defined(__linux__) && !defined(__ANDROID__)
  if (!EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY") &&
      !EnvironmentSet("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
#endif
}

// Works from the key code, which follows the keyboard layout, not from the physical position. The
// three range mappings need Key to list its letters, digits and function keys in SDL's order
// without gaps: SDLK_c is SDLK_a + 2, so it becomes Key::A + 2.
Key TranslateKey(SDL_Keycode code) {
  if (code >= SDLK_a && code <= SDLK_z) {
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
  }
  if (code >= SDLK_0 && code <= SDLK_9) {
    return static_cast<Key>(static_cast<int>(Key::Digit0) + (code - SDLK_0));
  }
  // The range stops at F12 because SDL numbers F13 and above in a separate block, so the offset
  // would no longer fit.
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
  }
  switch (code) {
    case SDLK_RETURN:
      return Key::Return;
    case SDLK_KP_ENTER:
      return Key::KeypadEnter;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_INSERT:
      return Key::Insert;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_PAGEUP:
      return Key::PageUp;
    case SDLK_PAGEDOWN:
      return Key::PageDown;
    case SDLK_LSHIFT:
      return Key::LeftShift;
    case SDLK_RSHIFT:
      return Key::RightShift;
    case SDLK_LCTRL:
      return Key::LeftCtrl;
    case SDLK_RCTRL:
      return Key::RightCtrl;
    case SDLK_LALT:
      return Key::LeftAlt;
    case SDLK_RALT:
      return Key::RightAlt;
    // Keys without a case, the keypad digits among them, end here and PollEvents() drops them.
    // Characters they type can still arrive as a TextEvent.
    default:
      return Key::Unknown;
  }
}

// Other buttons, such as the side buttons of a mouse, give std::nullopt for press and release
// alike, so a receiver is never left with half a click.
std::optional<MouseButton> TranslateButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}
}  // namespace

// Each failure returns null, and the destructor of the half-built window then releases whatever
// was already made.
std::unique_ptr<SdlWindow> SdlWindow::Create(const WindowOptions& options) {
  ChooseVideoDriver();
  // Touches are turned into mouse input by the snapshot itself, the same way for pushed and
  // real events; SDL doing it too would press the left button twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Once per process, and never shut down: quitting the video subsystem unloads the GL driver,
  // which would have to load again for the next window (mode switches, tests, thumbnails).
  static const bool initialised = [] {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      LogSdlError("SDL_InitSubSystem");
      return false;
    }
    return true;
  }();
  // A failed start is remembered like a successful one: later calls return null here without a new
  // attempt or log line.
  if (!initialised) {
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SdlWindow> result(new SdlWindow());
  result->api = options.api;

  // GL attributes are global to SDL and outlive a window, so those of an earlier window are
  // cleared first. They must be set before SDL_CreateWindow, because the window's pixel format is
  // chosen from them.
  SDL_GL_ResetAttributes();
  if (options.api == GlApi::Core33) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The channel, depth and stencil sizes are minimums; the driver may give more.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  // High-density support lets the drawable have more pixels than the window has coordinates, which
  // is why positions need PixelScaleX() and PixelScaleY().
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // Sizes below 1 are raised to 1 here, so 0 by 720 opens as 1 by 720, whereas SetSize() refuses
  // them.
  result->window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       std::max(1, options.width), std::max(1, options.height), flags);
  if (!result->window) {
    LogSdlError("SDL_CreateWindow");
    return nullptr;
  }
  // SDL unloads the GL driver with its last window; one reference held for the process keeps
  // it (and what it allocated) for the next window.
  static const bool driverPinned = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)driverPinned;
  result->context = SDL_GL_CreateContext(result->window);
  if (!result->context) {
    LogSdlError(options.api == GlApi::Core33 ? "OpenGL 3.3 core context" : "OpenGL ES 3.0 context");
    return nullptr;
  }
  SDL_GL_MakeCurrent(result->window, result->context);
  // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
  if (options.vsync) {
    // A refused interval is not fatal: the window is still returned, and VsyncActive() reports
    // false.
    result->vsync = SDL_GL_SetSwapInterval(1) == 0;
    if (!result->vsync) {
      Log::Info(std::string("SdlWindow: no swap interval (") + SDL_GetError() +
                "), the frame loop alone limits the frame rate");
    }
  } else {
    // Set explicitly because a driver's default interval may be 1, which would make Swap() wait.
    SDL_GL_SetSwapInterval(0);
  }
  return result;
}

// The context goes before the window it was made for. Both checks are needed because Create() can
// drop an object that has no context or no window yet.
SdlWindow::~SdlWindow() {
  if (context) {
    SDL_GL_DeleteContext(context);
  }
  if (window) {
    SDL_DestroyWindow(window);
  }
}

// Drawable pixels per window coordinate: 2560 pixels over a width of 1280 give 2. A width of zero
// gives 1, which avoids a division by zero.
float SdlWindow::PixelScaleX() const {
  const WindowSize points = Size();
  return points.width > 0 ? static_cast<float>(DrawableSize().width) / points.width : 1.0f;
}

float SdlWindow::PixelScaleY() const {
  const WindowSize points = Size();
  return points.height > 0 ? static_cast<float>(DrawableSize().height) / points.height : 1.0f;
}

// Appends to out without clearing it and runs until SDL's queue is empty. The scales and the
// window size are read once before the loop, so one batch shares them. SDL wants its events
// gathered on the thread that started video.
void SdlWindow::PollEvents(std::vector<InputEvent>& out) {
  if (!sizeReported) {
    sizeReported = true;
    const WindowSize size = DrawableSize();
    out.push_back(ResizeEvent{size.width, size.height});
  }
  const float scaleX = PixelScaleX();
  const float scaleY = PixelScaleY();
  const WindowSize points = Size();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_MOUSEMOTION:
        // SDL_TOUCH_MOUSEID marks mouse events that SDL made from touches. They are dropped
        // because the same touch also arrives as a finger event below.
        if (event.motion.which != SDL_TOUCH_MOUSEID) {
          out.push_back(MouseMoveEvent{event.motion.x * scaleX, event.motion.y * scaleY});
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID) {
          if (const auto button = TranslateButton(event.button.button)) {
            out.push_back(MouseButtonEvent{*button, event.type == SDL_MOUSEBUTTONDOWN,
                                           event.button.x * scaleX, event.button.y * scaleY});
          }
        }
        break;
      case SDL_MOUSEWHEEL:
        if (event.wheel.which != SDL_TOUCH_MOUSEID) {
          // With reversed ("natural") scrolling SDL flips the sign of the amounts and says so.
          // Multiplying by -1 undoes it: a flipped -1 goes out as 1.
          const float direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
          out.push_back(
              MouseWheelEvent{event.wheel.preciseX * direction, event.wheel.preciseY * direction});
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const Key key = TranslateKey(event.key.keysym.sym);
        if (key != Key::Unknown) {
          // Auto-repeat arrives as more key-down events; the last field tells them from the first
          // press.
          out.push_back(KeyEvent{key, event.type == SDL_KEYDOWN, event.key.repeat != 0});
        }
        break;
      }
      case SDL_TEXTINPUT:
        // This text already has layout, shift state and input method applied, so typed characters
        // should be taken from here, not rebuilt from KeyEvent.
        out.push_back(TextEvent{event.text.text});
        break;
      case SDL_TEXTEDITING:
        // Text the input method is still composing. It has its own event because it may yet change
        // or be cancelled.
        out.push_back(CompositionEvent{event.edit.text, event.edit.start});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger positions are normalised to the window, 1 being its last pixel.
        const TouchPhase phase = event.type == SDL_FINGERDOWN     ? TouchPhase::Began
                                 : event.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                                  : TouchPhase::Ended;
        // In a window 1280 wide, 1.0 becomes 1279, and 2558 in pixels at scale 2. The lower bound
        // of 0 keeps an empty window from giving negative positions.
        const float x = event.tfinger.x * static_cast<float>(std::max(0, points.width - 1));
        const float y = event.tfinger.y * static_cast<float>(std::max(0, points.height - 1));
        // SDL keeps the finger id from touch-down to release, so several fingers can be followed
        // at once.
        out.push_back(TouchEvent{static_cast<std::int64_t>(event.tfinger.fingerId), phase,
                                 x * scaleX, y * scaleY});
        break;
      }
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          // SDL sends this for resizes by the user and by the program. Its own numbers are in
          // window coordinates, so the pixel size is asked for instead.
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const WindowSize size = DrawableSize();
            out.push_back(ResizeEvent{size.width, size.height});
            break;
          }
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.push_back(FocusEvent{true});
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            out.push_back(FocusEvent{false});
            break;
          // SDL may also send SDL_QUIT when the last window closes, so one click can give two
          // QuitEvents. Nothing is destroyed here; the receiver decides.
          case SDL_WINDOWEVENT_CLOSE:
            out.push_back(QuitEvent{});
            break;
          default:
            break;
        }
        break;
      case SDL_QUIT:
        out.push_back(QuitEvent{});
        break;
      case SDL_APP_LOWMEMORY:
        out.push_back(LowMemoryEvent{});
        break;
      default:
        break;
    }
  }
}

// GL calls go to the context current on the calling thread, so this is needed after another
// context, such as that of a later window, was made current there.
void SdlWindow::MakeCurrent() {
  SDL_GL_MakeCurrent(window, context);
}

void SdlWindow::Swap() {
  SDL_GL_SwapWindow(window);
}

// On some platforms, Windows among them, the address depends on the current context, so make this
// window's context current first.
void* SdlWindow::GetProcAddress(const char* name) const {
  return SDL_GL_GetProcAddress(name);
}

// SDL gives null when no video driver is running, and a std::string cannot be built from null.
std::string SdlWindow::VideoDriver() const {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver ? driver : "";
}

// Fetches glGetString through SDL, so no GL header or GL library is needed here. The answer
// describes the current context, which need not be this window's.
std::string SdlWindow::GraphicsDeviceName() const {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "(Unknown GPU)";
}

WindowSize SdlWindow::Size() const {
  WindowSize size;
  SDL_GetWindowSize(window, &size.width, &size.height);
  return size;
}

WindowSize SdlWindow::DrawableSize() const {
  WindowSize size;
  SDL_GL_GetDrawableSize(window, &size.width, &size.height);
  return size;
}

bool SdlWindow::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    Log::Error("SdlWindow: window size " + std::to_string(width) + "x" + std::to_string(height) +
               " refused");
    return false;
  }
  // True only means that the request went to SDL; the resulting size comes back through
  // PollEvents() as a ResizeEvent.
  SDL_SetWindowSize(window, width, height);
  return true;
}

bool SdlWindow::SetFullscreen(bool fullscreen) {
  if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    LogSdlError("SDL_SetWindowFullscreen");
    return false;
  }
  return true;
}

bool SdlWindow::IsFullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so this one test
  // covers both kinds of full screen.
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlWindow::SetResolution(int width, int height, bool fullscreen) {
  if (width <= 0 || height <= 0) {
    Log::Error("SdlWindow: resolution " + std::to_string(width) + "x" + std::to_string(height) +
               " refused");
    return false;
  }
  if (!fullscreen) {
    // Full screen is left before the resize; if that fails, the size is not touched.
    if (IsFullscreen() && !SetFullscreen(false)) {
      return false;
    }
    SDL_SetWindowSize(window, width, height);
    return true;
  }
  // Pixel format and refresh rate stay 0, which SDL takes to mean those of the desktop.
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode closest{};
  // SDL looks for a mode at least as large as the one asked for, so a size beyond the display's
  // largest mode gives null and is refused here.
  if (!SDL_GetClosestDisplayMode(DisplayIndex(), &wanted, &closest)) {
    LogSdlError("SDL_GetClosestDisplayMode " + std::to_string(width) + "x" +
                std::to_string(height));
    return false;
  }
  // The mode applies to real full screen only, so it is stored before the switch below.
  if (SDL_SetWindowDisplayMode(window, &closest) != 0) {
    LogSdlError("SDL_SetWindowDisplayMode");
    return false;
  }
  SDL_SetWindowSize(window, closest.w, closest.h);
  // This flag changes the display's mode, unlike SetFullscreen(), which keeps the desktop's.
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
    LogSdlError("SDL_SetWindowFullscreen");
    return false;
  }
  return true;
}

int SdlWindow::DisplayIndex() const {
  const int index = SDL_GetWindowDisplayIndex(window);
  // SDL reports failure as a negative index; the first display then stands in, so callers can use
  // the result unchecked.
  return index >= 0 ? index : 0;
}

std::vector<DisplayMode> SdlWindow::DisplayModes() const {
  std::vector<DisplayMode> modes;
  const int display = DisplayIndex();
  const int count = SDL_GetNumDisplayModes(display);
  // A failed count is negative, so the loop is skipped and the fallback below applies.
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    // Some drivers (offscreen) list an empty mode; SDL lists a mode once per pixel format.
    if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      const DisplayMode entry{mode.w, mode.h, mode.refresh_rate};
      // The refresh rate takes part in the comparison: 1920x1080 at 60 Hz in two formats gives one
      // entry, and at 144 Hz another. Searching the list instead of sorting it keeps SDL's order.
      if (std::find(modes.begin(), modes.end(), entry) == modes.end()) {
        modes.push_back(entry);
      }
    }
  }
  if (modes.empty()) {
    if (const std::optional<DisplayMode> current = CurrentResolution()) {
      modes.push_back(*current);
    }
  }
  return modes;
}

std::optional<DisplayMode> SdlWindow::CurrentResolution() const {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(DisplayIndex(), &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
    return std::nullopt;
  }
  return DisplayMode{mode.w, mode.h, mode.refresh_rate};
}

std::optional<float> SdlWindow::DisplayDpi() const {
  float diagonal = 0.0f;
  float horizontal = 0.0f;
  float vertical = 0.0f;
  if (SDL_GetDisplayDPI(DisplayIndex(), &diagonal, &horizontal, &vertical) != 0) {
    return std::nullopt;
  }
  // The mean of both axes is preferred, so 96 and 98 give 97. The diagonal figure serves only when
  // an axis is missing.
  if (horizontal > 0.0f && vertical > 0.0f) {
    return 0.5f * (horizontal + vertical);
  }
  if (diagonal > 0.0f) {
    return diagonal;
  }
  return std::nullopt;
}

std::string SdlWindow::ClipboardText() const {
  char* text = SDL_GetClipboardText();
  if (!text) {
    return {};
  }
  // SDL hands over an allocated buffer, which is copied first and then released with SDL_free, the
  // counterpart of SDL's allocator.
  std::string result(text);
  SDL_free(text);
  return result;
}

bool SdlWindow::SetClipboardText(std::string_view text) {
  // SDL needs a terminated string, which a string_view does not promise, hence the copy. Text
  // after an embedded null character is lost.
  if (SDL_SetClipboardText(std::string(text).c_str()) != 0) {
    LogSdlError("SDL_SetClipboardText");
    return false;
  }
  return true;
}

// While text input is off, SDL sends no text events, though key events still arrive. SDL2 keeps
// this state for all windows together.
void SdlWindow::StartTextInput() {
  SDL_StartTextInput();
}

void SdlWindow::StopTextInput() {
  SDL_StopTextInput();
}

// The reverse of the scaling in PollEvents(): x 300 at scale 2 becomes 150. The casts drop
// fractions.
void SdlWindow::SetTextInputArea(int x, int y, int width, int height) {
  // The input method places its candidate list next to this rectangle, in window coordinates.
  const float scaleX = PixelScaleX();
  const float scaleY = PixelScaleY();
  SDL_Rect rect{static_cast<int>(static_cast<float>(x) / scaleX),
                static_cast<int>(static_cast<float>(y) / scaleY),
                static_cast<int>(static_cast<float>(width) / scaleX),
                static_cast<int>(static_cast<float>(height) / scaleY)};
  SDL_SetTextInputRect(&rect);
}

std::string SdlWindow::SystemLanguage() {
  std::vector<std::string> preferred;
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    // The list ends with an entry whose language is null.
    for (const SDL_Locale* locale = locales; locale->language; ++locale) {
      // The country may be null. "de" with "AT" becomes "de_AT", a form that LanguageOfLocale()
      // can split.
      preferred.push_back(locale->country ? std::string(locale->language) + "_" + locale->country
                                          : std::string(locale->language));
    }
    // The whole list is one allocation, so a single call frees it.
    SDL_free(locales);
  }
  return ResolveSystemLanguage(ReadEnvironment, preferred);
}

std::filesystem::path SdlWindow::DataFolder() {
  return Fs::DataFolder();
}

std::filesystem::path SdlWindow::DocumentsFolder() {
  return Fs::DocumentsFolder();
}

}  // namespace sparescope::platform
