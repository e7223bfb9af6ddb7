/*
 * Plays a timed camera and model sequence from one elapsed time that selects the phase in each
 * step. Starting, stopping and running out all reset that time and switch the UI to match.
 */
#include "ui/Video.h"

#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"

namespace sparescope::ui {

void Video::Update() {
  Step(Loop().GetInput().KeyPressed(platform::Key::V),
       static_cast<float>(Loop().GetClock().DeltaTime()));
}

void Video::ShowUi(bool shown) {
  if (canvas) {
    canvas->SetVisible(shown);
  }
}

void Video::Place(float rotY) {
  if (camScript) {
    camScript->SetCurRotY(rotY);
    camScript->SetPosition();
  }
}

void Video::Step(bool keyPressed, float frameTime) {
  if (keyPressed) {
    elapsedTime = 0.0f;
    isAnimating = !isAnimating;
    ShowUi(!isAnimating);
    // Stopping early passes here too, so the camera returns to 45 degrees either way.
    Place(45.0f);
  }
  if (!isAnimating) {
    return;
  }
  const float t = elapsedTime;
  if (t < 1.0f) {
    screen::SendOptional(services, modelManager, "ExplodeModel", 0.5f * t);
    if (camScript) {
      camScript->SetZoom(t / -25.0f);
    }
  } else if (t < 3.0f) {
    // Runs from 45 towards 405 degrees, the starting direction again; t = 2 gives 225.
    const float angle = (t - 1.0f) * 180.0f + 45.0f;
    platform::Log::Info("Video: curRotY " + std::to_string(angle));
    Place(angle);
  } else if (t < 4.0f) {
    if (camScript) {
      camScript->SetZoom((t - 3.0f) / 12.5f);
    }
  } else {
    isAnimating = false;
    elapsedTime = 0.0f;
    ShowUi(true);
    return;
  }
  elapsedTime += frameTime;
}

}  // namespace sparescope::ui
