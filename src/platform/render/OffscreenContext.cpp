/*
 * Creates an OpenGL or OpenGL ES context on a surfaceless EGL display that is opened on first use
 * and then shared by the whole process. Create binds the client API, picks a config, makes the
 * context and hands it to an owning object before making it current, so a failure at that last
 * step destroys it again. The destructor gives back only the context and leaves the shared display
 * initialized.
 */
#include "platform/render/OffscreenContext.h"

#include "platform/log/Log.h"

#include <epoxy/egl.h>

#include <cstdio>
#include <string>

namespace sparescope::platform {

namespace {

// eglGetError also resets the thread's error code, so this has to run straight after the failing
// call, before another EGL call replaces the code.
std::string EglError(std::string_view what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

// The static initializer runs once, even with several threads arriving together. Its result is
// kept whatever it is: after one failure every later call returns EGL_NO_DISPLAY without trying or
// logging again.
EGLDisplay SurfacelessDisplay() {
  // One display for the process: eglInitialize counts, and terminating it while another
  // context still lives would destroy that one too.
  static EGLDisplay display = [] {
    // EGL_NO_DISPLAY asks for the client extensions, which can be read before any display exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
      Log::Error("OffscreenContext: EGL has no surfaceless platform");
      return EGL_NO_DISPLAY;
    }
    EGLDisplay made =
        eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (made == EGL_NO_DISPLAY) {
      Log::Error("OffscreenContext: " + EglError("eglGetPlatformDisplayEXT"));
      return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(made, &major, &minor)) {
      Log::Error("OffscreenContext: " + EglError("eglInitialize"));
      return EGL_NO_DISPLAY;
    }
    return made;
  }();
  return display;
}

}  // namespace

std::string_view GlApiName(GlApi api) {
  return api == GlApi::DesktopCore33 ? "GL 3.3 core" : "GLES 3.0";
}

std::unique_ptr<OffscreenContext> OffscreenContext::Create(GlApi api) {
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    return nullptr;
  }
  const bool desktop = api == GlApi::DesktopCore33;
  // The bound API is per-thread state, and eglCreateContext makes a context for whichever API is
  // bound, so this has to come first.
  if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API)) {
    Log::Error("OffscreenContext: " + EglError("eglBindAPI"));
    return nullptr;
  }
  // The surface type is named although no surface is made: left out, EGL would look for configs
  // that support windows.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     desktop ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     24,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // eglChooseConfig also succeeds when nothing matches, with a count of 0 and no error code, hence
  // the second test.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    Log::Error("OffscreenContext: no EGL config for " + std::string(GlApiName(api)));
    return nullptr;
  }
  // For GLES the fifth entry is EGL_NONE, which ends the list after version 3.0, so the profile
  // bit behind it is not read.
  EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                3,
                                EGL_CONTEXT_MINOR_VERSION,
                                desktop ? 3 : 0,
                                desktop ? EGL_CONTEXT_OPENGL_PROFILE_MASK : EGL_NONE,
                                EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    Log::Error("OffscreenContext: " +
               EglError("eglCreateContext for " + std::string(GlApiName(api))));
    return nullptr;
  }
  std::unique_ptr<OffscreenContext> made(new OffscreenContext(api, display, context));
  if (!made->MakeCurrent()) {
    return nullptr;
  }
  return made;
}

OffscreenContext::OffscreenContext(GlApi api, void* display, void* context)
    : api(api), display(display), context(context) {}

OffscreenContext::~OffscreenContext() {
  // EGL puts off destroying a context that is still current, so it is released from this thread
  // first.
  if (eglGetCurrentContext() == context) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
}

bool OffscreenContext::MakeCurrent() {
  if (!eglBindAPI(api == GlApi::DesktopCore33 ? EGL_OPENGL_API : EGL_OPENGL_ES_API) ||
      !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    Log::Error("OffscreenContext: " + EglError("eglMakeCurrent"));
    return false;
  }
  return true;
}

}  // namespace sparescope::platform
