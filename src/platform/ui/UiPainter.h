#pragma once
// Draws a Ui's last built frame (Ui::BuildFrame) with OpenGL 3.3 core or OpenGL ES 3.0 on the
// current context: the window's, or an offscreen one for screenshots and tests.
//
// A small renderer of our own (through epoxy, like the 3D renderer) instead of ImGui's OpenGL
// backend: that backend loads the desktop libGL itself, which does not match a GLES or a
// surfaceless EGL context. Textures (UiTexture) are uploaded on first use and again when their
// Version() changes; the copy of a texture that is gone is freed at the end of the next paint,
// and copies unused for a while are freed. Every call needs the context the
// painter was made in to be current, destruction included.

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sparescope::platform {

class Ui;

class UiPainter {
 public:
  UiPainter();
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  // False when the shader failed to build (logged); painting then does nothing.
  bool Ready() const;
  // Draws over the framebuffer bound now, of width x height pixels (no clearing).
  void Paint(const Ui& ui, int width, int height);
  // Draws into an offscreen image cleared to background and reads it back into rgba:
  // width * height * 4 bytes, top row first. false (rgba empty) for a size outside 1..8192
  // or when GL fails.
  bool PaintToImage(const Ui& ui, int width, int height, std::vector<std::uint8_t>& rgba,
                    const Color& background = Color(1, 1, 1, 1));
  // GPU textures held now.
  std::size_t TextureCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace sparescope::platform
