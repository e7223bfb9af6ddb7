#pragma once
// The widgets of the document list and of the PDF viewer, as the viewer screen and the
// --document command show them. Each builder adds one full-screen group below parent (hidden),
// names every control a user acts on by its automation name and returns the widgets for the
// dialog's controller; the controller lays them out.
//
// Automation names: the list "documents/list", its rows "documents/row/N", View
// "documents/view", Back "documents/back"; the PDF viewer's "pdf/previous", "pdf/next",
// "pdf/close", "pdf/entire-page", "pdf/fit-width", "pdf/zoom", and the page view "pdf/page".

#include "documents/AttachmentDlg.h"
#include "documents/PDFDlg.h"

#include "platform/ui/Image.h"
#include "platform/ui/Widget.h"

namespace sparescope::app {

// The list's group is "DocumentsPanel"; onBack runs for Back.
documents::AttachmentDlgWidgets BuildAttachmentDialog(platform::Widget& parent, float h, float f,
                                                      std::function<void()> onBack);

struct PdfDialogParts {
  documents::PdfDlgWidgets widgets;
  platform::Image* spinner = nullptr;  // the picture a ui::spinner turns
};
// The viewer's group is "PdfPanel".
PdfDialogParts BuildPdfDialog(platform::Widget& parent, float h, float f);

}  // namespace sparescope::app
