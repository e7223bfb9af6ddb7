#pragma once
// Lays out the viewer screen and its model-tree dialog in units of the control height h and
// the font size f, once when the screen is created: toolbar, status bar, part list, property
// list, info panel and toolbar buttons; the tree dialog's bars, tree items, buttons, search
// selector and search input. The part list's width is stored as GLB::listSize.
//
// Every element is optional: a null element is skipped.

#include "screen/LayoutTarget.h"

#include "platform/frame/Component.h"

#include <vector>

namespace sparescope::screen {

class LayoutHelper : public platform::Component {
 public:
  // Viewer screen.
  LayoutTarget* rtToolbar = nullptr;
  LayoutTarget* rtStatusbar = nullptr;
  LayoutTarget* txtStatusbar = nullptr;
  LayoutTarget* rtList = nullptr;
  LayoutTarget* rtModelname = nullptr;
  LayoutTarget* txtModelname = nullptr;
  LayoutTarget* glgList = nullptr;
  LayoutTarget* rtListContent = nullptr;
  LayoutTarget* rtScrollView = nullptr;
  LayoutTarget* rtMenu = nullptr;
  LayoutTarget* txtMainmenu = nullptr;
  std::vector<LayoutTarget*> rtButtons;
  LayoutTarget* txtInfo = nullptr;
  LayoutTarget* rtInfoPanel = nullptr;
  LayoutTarget* rtPropertyListScrollView = nullptr;
  LayoutTarget* rtPropertyListContent = nullptr;
  LayoutTarget* glgProperty = nullptr;
  // Model-tree dialog.
  LayoutTarget* rtTvSearchbar = nullptr;
  LayoutTarget* rtTvToolbar = nullptr;
  LayoutTarget* rtTvScrollView = nullptr;
  LayoutTarget* rtTvTemplate = nullptr;
  LayoutTarget* rtTvClickButton = nullptr;
  LayoutTarget* rtTvSelectImage = nullptr;
  LayoutTarget* rtTvExpandButton = nullptr;
  LayoutTarget* rtTvExpandButtonImage = nullptr;
  LayoutTarget* rtTvIconText = nullptr;
  LayoutTarget* rtTvIcon = nullptr;
  LayoutTarget* txtTvIconText = nullptr;
  LayoutTarget* superTv = nullptr;
  LayoutTarget* rtTvOK = nullptr;
  LayoutTarget* rtTvCancel = nullptr;
  LayoutTarget* rtTvSearch = nullptr;
  LayoutTarget* rtTvHide = nullptr;
  LayoutTarget* rtTvShow = nullptr;
  LayoutTarget* txtOk = nullptr;
  LayoutTarget* txtCancel = nullptr;
  LayoutTarget* txtSearch = nullptr;
  LayoutTarget* txtHide = nullptr;
  LayoutTarget* txtShow = nullptr;
  LayoutTarget* rtTvMenu = nullptr;
  LayoutTarget* rtSearchInput = nullptr;
  LayoutTarget* rtSearchInputText = nullptr;
  LayoutTarget* rtSearchPromptText = nullptr;
  // The catalogue shows a single model: the last toolbar button (back to the menu) is hidden.
  bool singleModel = false;

  // Computed by Layout().
  float ctlHeight = 0.0f;
  float fontSize = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  // Rows of the viewer's toolbar (each h high): more than one where its controls do not fit
  // across the screen.
  int toolbarRows = 1;

  void Awake() override { Layout(); }
  std::string_view Name() const override { return "LayoutHelper"; }

  // Lays both out (screen metrics and texts initialised first).
  void Layout();
  // Narrows the part list to newWidth, but not below the model name's text width; a list
  // already narrower than newWidth stays as it is.
  void ResizeList(float newWidth);

 private:
  void LayoutViewer();
  // Places the toolbar's buttons and mode selector in rows; returns the toolbar's height.
  float LayoutToolbar();
  void LayoutTree();
};

}  // namespace sparescope::screen
