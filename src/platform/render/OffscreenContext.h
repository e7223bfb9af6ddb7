#pragma once
// A headless OpenGL context on EGL surfaceless (no display, no window): for tests, thumbnails
// and screenshots. It has no default framebuffer; render into an offscreen image
// (GlRenderer::RenderToImage).

#include <memory>
#include <string_view>

namespace sparescope::platform {

// The two context kinds the renderer runs in.
enum class GlApi {
  DesktopCore33,  // desktop OpenGL 3.3 core profile
  Gles30,         // OpenGL ES 3.0
};

// "GL 3.3 core" or "GLES 3.0"; for log lines and test names.
std::string_view GlApiName(GlApi api);

class OffscreenContext {
 public:
  // A new context of that kind, made current on the calling thread. Null (with a log line
  // saying what failed) when EGL or the driver cannot give one.
  static std::unique_ptr<OffscreenContext> Create(GlApi api);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  GlApi Api() const { return api; }
  // Makes the context current on the calling thread again; false when EGL refuses.
  bool MakeCurrent();

 private:
  OffscreenContext(GlApi api, void* display, void* context);

  GlApi api;
  void* display;
  void* context;
};

}  // namespace sparescope::platform
