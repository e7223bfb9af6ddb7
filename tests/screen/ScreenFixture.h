#pragma once
// A fresh settings store, texts in English and screen metrics on a headless screen of a
// chosen size and density, for every screen test.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/GLB.h"
#include "core/LNG.h"
#include "core/Metrics.h"
#include "core/SettingsKeys.h"
#include "platform/settings/Settings.h"
#include "screen/ScreenInfo.h"
#include "support/TempHome.h"

namespace sparescope::screen {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::ResetInstance();
    core::GLB::ResetForTests();
    core::Metrics::ResetForTests();
    core::LNG::ResetForTests();
    core::LNG::SetSystemLanguageProvider([] { return std::string("English"); });
    ScreenInfo::ResetForTests();
  }
  void TearDown() override {
    ScreenInfo::ResetForTests();
    core::LNG::ResetForTests();
    core::Metrics::ResetForTests();
    core::GLB::ResetForTests();
    platform::Settings::ResetInstance();
  }

  // Measures on a screen of width x height pixels with this density from now on; the metrics
  // are computed at their next use.
  HeadlessScreen& UseScreen(int width, int height, std::optional<float> dpi = std::nullopt) {
    screen = std::make_unique<HeadlessScreen>(width, height, dpi);
    ScreenInfo::SetPlatform(screen.get());
    ScreenInfo::initialized = false;
    return *screen;
  }
  // Metrics computed on a width x height screen, then the control height set to h, so layouts
  // can be checked in round numbers.
  void UseControlHeight(int width, int height, float h) {
    UseScreen(width, height);
    ScreenInfo::Init();
    ScreenInfo::ctlHeight = h;
  }

  testing::TempHome home;
  std::unique_ptr<HeadlessScreen> screen;
};

}  // namespace sparescope::screen
