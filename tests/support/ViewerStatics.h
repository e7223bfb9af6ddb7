#pragma once
// Puts the process-wide state the viewer reads (global state, user-defined
// property names, the model reader and material cache, the screen metrics, the settings store)
// back to its start, so each test begins like a fresh program.

#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/settings/Settings.h"
#include "screen/ScreenInfo.h"
#include "search/TvSearch.h"

namespace sparescope::testing {

inline void ResetStatics() {
  core::GLB::ResetForTests();
  core::UserDefinedProperties::ResetForTests();
  formats::QVLT_bin::ResetForTests();
  formats::QVLT_mat::ResetForTests();
  screen::ScreenInfo::ResetForTests();
  platform::Settings::ResetInstance();
  search::TvSearch::SetOfflineRoot({});
}

}  // namespace sparescope::testing
