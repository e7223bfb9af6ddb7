#pragma once
// The drop-down list of options.

#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"

#include <string>
#include <vector>

namespace sparescope::platform {

// A control showing the chosen option; a click opens the list of options below it (above
// when there is no room below), drawn over everything and kept on the screen: a list higher
// than the room on either side takes the larger side and scrolls (wheel, or a drag inside it),
// opened with the chosen option in view. A click on an option chooses it and closes the list,
// a click elsewhere only closes it.
class Dropdown : public Widget {
 public:
  explicit Dropdown(std::string name);

  const std::vector<std::string>& Options() const { return options; }
  // Keeps the value when it is still a valid index, else 0 (-1 without options).
  void SetOptions(std::vector<std::string> values);
  int Value() const { return value; }
  // -1 or an index of an option; calls OnValueChanged when it changes.
  void SetValue(int index);
  // The text shown for the chosen option (empty without one).
  std::string CaptionText() const;
  TextStyle& Style() { return style; }
  const TextStyle& Style() const { return style; }
  // The height of one option in the open list (0: the control's height).
  void SetItemHeight(float pixels) { itemHeight = pixels; }
  bool IsOpen() const { return open; }
  // The rectangle of option index in the open list (valid while open, after a layout pass).
  // The list's rectangle on the screen; an option scrolled out of it has its rectangle outside.
  UiRect ItemRect(std::size_t index) const;
  UiRect ListRect() const;
  // The option at a point of the open list (-1 when none).
  int OptionAt(glm::vec2 point) const;
  // Scrolls the open list by pixels (positive: further down the options), within its range.
  void ScrollList(float pixels);
  // Scrolls the open list so that option index is in view.
  void ScrollToOption(std::size_t index);
  float ListScroll() const { return listScroll; }
  // The open list's scroll bar thumb (empty when every option fits); LIST_BAR_WIDTH_MM wide
  // at the UI's density.
  UiRect ListScrollBarThumb() const;
  static constexpr float LIST_BAR_WIDTH_MM = 1.1f;
  Event<int>& OnValueChanged() { return onValueChanged; }

 protected:
  friend class Ui;
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;
  void PaintList(PaintContext& context, glm::vec2 pointer);

 private:
  float ItemHeight() const { return itemHeight > 0.0f ? itemHeight : Rect().height; }
  std::vector<std::string> options;
  int value = -1;
  TextStyle style;
  float itemHeight = 0.0f;
  // Places the open list in a view of that size at the UI's density (Ui, each layout pass).
  void PlaceList(float viewHeight, float pixelsPerMillimetre);
  float FullListHeight() const { return ItemHeight() * static_cast<float>(options.size()); }
  bool open = false;
  bool openUpwards = false;
  float listHeight = 0.0f;  // as shown, at most FullListHeight()
  float listScroll = 0.0f;  // pixels of the options above the list's top edge
  float pixelsPerMm = 96.0f / 25.4f;
  Event<int> onValueChanged;
};

}  // namespace sparescope::platform
