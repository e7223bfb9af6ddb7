#pragma once
// The window every command of the program opens, with one message when it cannot be made.

#include "platform/window/SdlWindow.h"

#include <cstdio>
#include <memory>

namespace sparescope::app {

// A window of width x height titled title; resizable and paced by vsync as asked, with a GL 3.3
// core or (api Es30, as on phones) a GLES 3.0 context. Null, after
// "the window could not be opened" on standard error (the reason is in the log), on failure.
inline std::unique_ptr<platform::SdlWindow> OpenCommandWindow(
    const char* title, int width, int height, bool resizable, bool vsync,
    platform::GlApi api = platform::GlApi::Core33) {
  platform::WindowOptions windowOptions;
  windowOptions.title = title;
  windowOptions.width = width;
  windowOptions.height = height;
  windowOptions.resizable = resizable;
  windowOptions.vsync = vsync;
  windowOptions.api = api;
  auto window = platform::SdlWindow::Create(windowOptions);
  if (!window) {
    std::fprintf(stderr, "sparescope: the window could not be opened (see the log)\n");
  }
  return window;
}

}  // namespace sparescope::app
