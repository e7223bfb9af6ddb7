/*
 * Writes and reads whole files byte for byte, builds one-colour pictures, and gives each test a
 * clean catalogue. The settings, GLB and DataModule hold process-wide state, so the fixture resets
 * them both before and after a test. SetUp sets the offline path only after these resets, because
 * a later reset would act on it again.
 */
#pragma once
// A fresh data folder, settings store and catalogue state for one test, with an offline folder
// inside it.

#include "catalogue/DataModule.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "platform/ui/UiTexture.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sparescope::catalogue::testing {

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A w x h PNG of one colour.
inline std::vector<std::uint8_t> PngBytes(int w, int h, std::uint8_t red) {
  std::vector<std::uint8_t> pixels(static_cast<size_t>(w * h * 4), 255);
  // Steps over one pixel of four bytes, so only the first changes: red 200 gives 200, 255, 255,
  // 255.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = red;
  }
  return platform::EncodePng(w, h, 4, pixels);
}

class QuietLog : public platform::LogCapture {
 public:
  QuietLog() { platform::Log::SetStderr(false); }
  // Turns the output on again whatever it was before.
  ~QuietLog() { platform::Log::SetStderr(true); }
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::ResetInstance();
    core::GLB::ResetForTests();
    DataModule::ResetForTests();
    offline = home.Path() / "Documents" / "Vantorel" / "QVLT";
    std::filesystem::create_directories(offline);
    // The generic form has forward slashes on every platform.
    DataModule::offlinePath = offline.generic_string();
  }
  void TearDown() override {
    DataModule::ResetForTests();
    core::GLB::ResetForTests();
    platform::Settings::ResetInstance();
  }

  sparescope::testing::TempHome home;
  std::filesystem::path offline;
  QuietLog log;
};

}  // namespace sparescope::catalogue::testing
