#pragma once
// What the download manager needs of the screen's UI: a busy indicator and progress bars.
// The screen's own widgets implement these; the manager never owns them.

namespace sparescope::net {

class Spinner {
 public:
  virtual ~Spinner() = default;
  virtual void SetVisible(bool visible) = 0;
  // Lays the UI out again at once, so a spinner just shown is drawn in this very frame.
  virtual void RefreshLayout() {}
};

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  // fill is 0 (empty) to 1 (full).
  virtual void SetFill(float fill) = 0;
};

}  // namespace sparescope::net
