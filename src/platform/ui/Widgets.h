#pragma once
// The widget kinds of the UI tree besides the plain group (Widget.h) and the tree view
// (TreeView.h). Every kind takes its name as the first constructor argument, so
// parent.Add<Button>("Ok") makes one.

#include "platform/ui/RichText.h"
#include "platform/ui/Widget.h"

#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {

class Label;

// Icon code points of the icon font, as UTF-8, for texts and buttons.
namespace icons {
inline constexpr const char* CHECK = "\xef\x80\x8c";          // U+F00C
inline constexpr const char* TIMES = "\xef\x80\x8d";          // U+F00D
inline constexpr const char* SEARCH = "\xef\x80\x82";         // U+F002
inline constexpr const char* HOME = "\xef\x80\x95";           // U+F015
inline constexpr const char* LIST = "\xef\x80\xba";           // U+F03A
inline constexpr const char* OUTDENT = "\xef\x80\xbb";        // U+F03B
inline constexpr const char* CARET_DOWN = "\xef\x83\x97";     // U+F0D7
inline constexpr const char* CARET_RIGHT = "\xef\x83\x9a";    // U+F0DA
inline constexpr const char* FOLDER = "\xef\x81\xbb";         // U+F07B
inline constexpr const char* FOLDER_OPEN = "\xef\x81\xbc";    // U+F07C
inline constexpr const char* CUBE = "\xef\x86\xb2";           // U+F1B2
inline constexpr const char* CUBES = "\xef\x86\xb3";          // U+F1B3
inline constexpr const char* STAR = "\xef\x80\x85";           // U+F005
inline constexpr const char* SHOPPING_CART = "\xef\x81\xba";  // U+F07A
inline constexpr const char* FILE_PDF = "\xef\x87\x81";       // U+F1C1
inline constexpr const char* ARROW_UP = "\xef\x81\xa2";       // U+F062
inline constexpr const char* ARROW_LEFT = "\xef\x81\xa0";     // U+F060
inline constexpr const char* ARROW_RIGHT = "\xef\x81\xa1";    // U+F061
inline constexpr const char* SITEMAP = "\xef\x83\xa8";        // U+F0E8
inline constexpr const char* EYE = "\xef\x81\xae";            // U+F06E
inline constexpr const char* EYE_SLASH = "\xef\x81\xb0";      // U+F070
inline constexpr const char* EXPAND = "\xef\x81\xa5";         // U+F065
inline constexpr const char* CROSSHAIRS = "\xef\x81\x9b";     // U+F05B
inline constexpr const char* COG = "\xef\x80\x93";            // U+F013
inline constexpr const char* DOWNLOAD = "\xef\x80\x99";       // U+F019
inline constexpr const char* TRASH = "\xef\x87\xb8";          // U+F1F8
inline constexpr const char* INFO_CIRCLE = "\xef\x81\x9a";    // U+F05A
inline constexpr const char* SPINNER = "\xef\x84\x90";        // U+F110
}  // namespace icons

// The text style shared by labels and the text of controls.
struct TextStyle {
  float fontSize = 16.0f;  // pixels
  Color color{0.12f, 0.14f, 0.19f, 1.0f};
  HorizontalAlign horizontal = HorizontalAlign::Left;
  VerticalAlign vertical = VerticalAlign::Middle;
  bool richText = true;  // interpret <b>, <i>, <color=…>
  bool wrap = true;      // break lines to fit the width
  // A text too high for its rectangle is drawn smaller, down to MIN_FIT_SCALE of fontSize,
  // so a long message stays inside its box instead of running over the controls below.
  bool shrinkToFit = false;
  static constexpr float MIN_FIT_SCALE = 0.5f;
  // The text is drawn on one line (up to its first line break); a line wider than the
  // rectangle is cut after the last whole character that leaves room for "…", which ends it.
  // Wrap and shrinkToFit do not apply then.
  bool ellipsis = false;
};

class Label : public Widget {
 public:
  explicit Label(std::string name, std::string text = {});

  const std::string& Text() const { return text; }
  void SetText(std::string value) {
    text = std::move(value);
    shortenedValid = false;
  }
  const TextStyle& Style() const { return style; }
  TextStyle& Style() { return style; }
  float FontSize() const { return style.fontSize; }
  void SetFontSize(float pixels) { style.fontSize = pixels; }
  const Color& TextColor() const { return style.color; }
  void SetColor(const Color& color) { style.color = color; }
  void SetAlignment(HorizontalAlign horizontal, VerticalAlign vertical);
  // The runs the text is drawn in (its tags resolved when rich text is on).
  std::vector<TextRun> Runs() const;
  // Labels let the pointer through unless they have a background.
  float PreferredHeight() const override { return preferredHeight; }
  // The size the text is drawn at: the style's, or smaller with shrinkToFit.
  float DrawnFontSize() const { return drawnSize > 0.0f ? drawnSize : style.fontSize; }
  // With the ellipsis style: the runs drawn in the last frame, cut to fit; else Runs().
  std::vector<TextRun> ShownRuns() const;
  // The text drawn in the last frame, without tags.
  std::string ShownText() const;

 protected:
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;

 private:
  std::string text;
  TextStyle style;
  float preferredHeight = -1.0f;
  float drawnSize = -1.0f;
  // The ellipsis style's runs, kept while the text, width, size and colour stay and the
  // fonts were built at that size when they were measured.
  std::vector<TextRun> shortened;
  bool shortenedValid = false;  // made for the text as it is
  bool shortenedExact = false;  // measured with the fonts built at that size
  float shortenedWidth = -1.0f;
  TextStyle shortenedStyle;
};

class Image : public Widget {
 public:
  explicit Image(std::string name, std::shared_ptr<UiTexture> texture = nullptr);

  const std::shared_ptr<UiTexture>& Texture() const { return texture; }
  void SetTexture(std::shared_ptr<UiTexture> value) { texture = std::move(value); }
  // Multiplies the texture (without one: the filled colour); its alpha fades the picture.
  const Color& ImageColor() const { return color; }
  void SetColor(const Color& value) { color = value; }
  // Keeps the texture's aspect ratio, centred in the rectangle.
  bool PreserveAspect() const { return preserveAspect; }
  void SetPreserveAspect(bool value) { preserveAspect = value; }
  // Rotation about the view axis through the pivot, degrees, counter-clockwise positive.
  float Rotation() const { return rotation; }
  void SetRotation(float degrees) { rotation = degrees; }
  // An icon glyph drawn instead of a texture (UTF-8, see icons::), at this pixel size
  // (0: 70 % of the shorter side).
  void SetIcon(std::string glyph, float size = 0.0f);
  const std::string& Icon() const { return icon; }

 protected:
  bool IsHitTarget() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;

 private:
  std::shared_ptr<UiTexture> texture;
  Color color;
  bool preserveAspect = false;
  float rotation = 0.0f;
  std::string icon;
  float iconSize = 0.0f;
};

// The look of a control in each state, multiplied with its base colour.
struct ColorTints {
  Color normal{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlighted{0.92f, 0.92f, 0.92f, 1.0f};
  Color pressed{0.78f, 0.78f, 0.78f, 1.0f};
  Color selected{0.96f, 0.96f, 0.96f, 1.0f};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;  // seconds from one tint to the next
};

enum class ButtonState { Normal, Highlighted, Pressed, Selected, Disabled };

class Button : public Widget {
 public:
  using ClickHandler = std::function<void(Button&)>;

  explicit Button(std::string name, std::string text = {});

  // The label child "Text" (made on first use; stretched over the button, centred).
  Label& TextLabel();
  void SetText(std::string text);
  // The text of the "Text" child, empty when there is none.
  std::string Text() const;
  // A picture (or icon glyph) drawn inside the button, before the text when both are set.
  void SetImage(std::shared_ptr<UiTexture> texture);
  void SetIcon(std::string glyph);
  const std::string& Icon() const { return icon; }
  const std::shared_ptr<UiTexture>& ImageTexture() const { return image; }
  // The colour of the picture or icon, also tinted.
  void SetImageColor(const Color& color) { imageColor = color; }
  const Color& ImageColor() const { return imageColor; }

  const ColorTints& Tints() const { return tints; }
  void SetTints(const ColorTints& value) { tints = value; }
  ButtonState State() const { return state; }
  // The tint now (fading towards the state's tint) times the colour multiplier.
  Color CurrentTint() const;
  // The background as painted: Background() times CurrentTint().
  Color CurrentColor() const { return Background() * CurrentTint(); }

  // Handlers that stay (the screen's set-up).
  Event<Button&>& OnClick() { return onClick; }
  // The handler set in code: replaces the one set before (null: none).
  void SetClickHandler(ClickHandler handler) { codeHandler = std::move(handler); }
  bool HasClickHandler() const { return static_cast<bool>(codeHandler); }
  // Calls the kept handlers, then the code handler (as a click does when interactable).
  void InvokeClick();

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void Tick(const FrameState& frame) override;
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  ColorTints tints;
  ButtonState state = ButtonState::Normal;
  Color fadeFrom{1.0f, 1.0f, 1.0f, 1.0f};
  Color tint{1.0f, 1.0f, 1.0f, 1.0f};
  float fadeElapsed = 0.0f;
  bool firstTick = true;
  std::shared_ptr<UiTexture> image;
  std::string icon;
  Color imageColor{1.0f, 1.0f, 1.0f, 1.0f};
  Event<Button&> onClick;
  ClickHandler codeHandler;
};

// A vertical scroll view: the child "Content" (made with the view) is as wide as the view and
// ContentHeight() high, and moves up and down inside the view. Children are clipped to it.
class ScrollView : public Widget {
 public:
  explicit ScrollView(std::string name);

  Widget& Content() const { return *content; }
  float ContentHeight() const;
  void SetContentHeight(float pixels) { contentHeight = pixels; }
  // Takes the content height from the content's children's PreferredHeight() (the largest),
  // every layout pass.
  void SetFitContent(bool value) { fitContent = value; }
  // 1 shows the top of the content, 0 the bottom; clamped to 0..1. With content no higher
  // than the view the value stays 1.
  float ScrollBarValue() const { return value; }
  void SetScrollBarValue(float newValue);
  // Scroll distance in pixels from the top.
  float ScrollOffset() const;
  // Moves the content by pixels (positive: further down the content).
  void ScrollBy(float pixels);
  // Pixels per wheel step.
  float ScrollSensitivity() const { return sensitivity; }
  void SetScrollSensitivity(float pixels) { sensitivity = pixels; }
  Event<float>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool ClipsChildren() const override { return true; }
  void ArrangeChildren() override;
  void PaintAfterChildren(PaintContext& context) override;

 private:
  float MaxOffset() const;
  Widget* content = nullptr;
  float contentHeight = 0.0f;
  bool fitContent = false;
  float value = 1.0f;
  float sensitivity = 40.0f;
  Event<float> onValueChanged;
};

// Places its children in cells of a fixed size, a fixed number of columns, left to right and
// top to bottom from the upper-left corner inside the padding.
class GridLayout : public Widget {
 public:
  struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
  };

  explicit GridLayout(std::string name);

  glm::vec2 CellSize() const { return cellSize; }
  void SetCellSize(glm::vec2 size) { cellSize = size; }
  int ColumnCount() const { return columns; }
  // At least 1.
  void SetColumnCount(int count);
  glm::vec2 Spacing() const { return spacing; }
  void SetSpacing(glm::vec2 value) { spacing = value; }
  const Padding& GetPadding() const { return padding; }
  void SetPadding(const Padding& value) { padding = value; }
  // The anchored position of cell index (anchor and pivot at the upper left).
  glm::vec2 CellPosition(std::size_t index) const;
  // Rows of the visible children.
  int RowCount() const;
  // Padding, rows of cells and the spacing between them.
  float PreferredHeight() const override;

 protected:
  void ArrangeChildren() override;

 private:
  glm::vec2 cellSize{100.0f, 100.0f};
  int columns = 1;
  glm::vec2 spacing{0.0f, 0.0f};
  Padding padding;
};

class InputField : public Widget {
 public:
  explicit InputField(std::string name);

  const std::string& Text() const { return text; }
  // Sets the text without events.
  void SetText(std::string value) { text = std::move(value); }
  const std::string& Placeholder() const { return placeholder; }
  void SetPlaceholder(std::string value) { placeholder = std::move(value); }
  TextStyle& Style() { return style; }
  const TextStyle& Style() const { return style; }
  void SetFontSize(float pixels) { style.fontSize = pixels; }
  // Shows every character as '*'.
  void SetPassword(bool value) { password = value; }
  bool Password() const { return password; }
  // Called with the text after each edit.
  Event<const std::string&>& OnValueChanged() { return onValueChanged; }
  // Called with the text when editing ends (Return, or the focus moves away).
  Event<const std::string&>& OnEndEdit() { return onEndEdit; }
  bool Focused() const { return focused; }

 protected:
  friend class Ui;
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void PointerDown(const PointerEvent& event) override;

 private:
  std::string text;
  std::string placeholder;
  TextStyle style;
  bool password = false;
  bool focused = false;
  bool editActive = false;  // the editor has taken the field in a frame
  bool focusRequest = false;
  int editSession = 0;  // a fresh editor state for each focus
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;
};

class Slider : public Widget {
 public:
  explicit Slider(std::string name);

  float Value() const { return value; }
  // Clamped to the range (and rounded with whole numbers); calls OnValueChanged when it
  // changes.
  void SetValue(float newValue);
  float MinValue() const { return minValue; }
  float MaxValue() const { return maxValue; }
  void SetRange(float minimum, float maximum);
  void SetWholeNumbers(bool value) { wholeNumbers = value; }
  // The value as a fraction 0..1 of the range.
  float NormalizedValue() const;
  Event<float>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void Paint(PaintContext& context) override;
  void PointerDown(const PointerEvent& event) override;
  void PointerDrag(const PointerEvent& event) override;

 private:
  void SetFromPointer(glm::vec2 position);
  float value = 0.0f;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Event<float> onValueChanged;
};

class Toggle : public Widget {
 public:
  explicit Toggle(std::string name, std::string text = {});

  bool IsOn() const { return on; }
  // Calls OnValueChanged when the state changes.
  void SetIsOn(bool value);
  // The label child "Label" right of the box.
  Label& TextLabel();
  Event<bool>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  bool on = false;
  Event<bool> onValueChanged;
};

// A control showing the chosen option; a click opens the list of options below it (above
// when there is no room below), drawn over everything; a click on an option chooses it and
// closes the list, a click elsewhere only closes it.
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
  UiRect ItemRect(std::size_t index) const;
  UiRect ListRect() const;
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
  bool open = false;
  bool openUpwards = false;
  Event<int> onValueChanged;
};

}  // namespace sparescope::platform
