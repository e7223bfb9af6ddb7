#pragma once
// The viewer reads documents.xml into the documents layer's record.

#include "documents/CadDocument.h"

namespace sparescope::viewer {

using documents::CadDocument;

}  // namespace sparescope::viewer
