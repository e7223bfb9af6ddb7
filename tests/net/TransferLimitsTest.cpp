// The transfer limits as the settings store gives them.

#include "net/TransferLimits.h"

#include "core/SettingsKeys.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace sparescope::net {
namespace {

using std::chrono::milliseconds;

// Checks how stored settings become the per-kind body limits and the HTTP client's options, first
// with nothing stored and then with a mix of valid and rejected values. Each test starts from a
// temporary home and a reset settings instance, so values stored by one test don't reach the next.
class TransferLimitsTest : public ::testing::Test {
 protected:
  // Members are built before this body runs and destroyed after the destructor's body, so both
  // resets happen while the temporary home exists.
  TransferLimitsTest() { platform::Settings::ResetInstance(); }
  ~TransferLimitsTest() override { platform::Settings::ResetInstance(); }

  sparescope::testing::TempHome home;
};

TEST_F(TransferLimitsTest, DefaultsWhenNothingIsStored) {
  const BodyLimits limits = BodyLimits::FromSettings();
  EXPECT_EQ(limits.description, 16u * 1048576);
  EXPECT_EQ(limits.document, 256u * 1048576);
  EXPECT_EQ(limits.model, static_cast<std::uint64_t>(core::MAX_MODEL_BYTES));
  EXPECT_EQ(limits.For(FileKind::Description), limits.description);
  EXPECT_EQ(limits.For(FileKind::Document), limits.document);
  EXPECT_EQ(limits.For(FileKind::Model), limits.model);

  const platform::HttpOptions options = HttpOptionsFromSettings();
  EXPECT_EQ(options.minBytesPerSecond, 1024u);
  // Settings hold whole seconds and the options milliseconds, so 30 becomes 30,000.
  EXPECT_EQ(options.rateWindow, milliseconds(30'000));
  EXPECT_EQ(options.timeBase, milliseconds(120'000));
  EXPECT_EQ(options.timePerMegabyte, milliseconds(30'000));
  // The client has one bound for all kinds of file, and by default the model limit is the largest.
  EXPECT_EQ(options.maxBodyBytes, limits.model);
}

TEST_F(TransferLimitsTest, StoredValuesApplyAndValuesOutOfRangeAreIgnored) {
  platform::Settings& settings = platform::Settings::Instance();
  settings.SetInt(core::keys::HttpMaxDescriptionBytes.name, 1000);
  settings.SetInt(core::keys::HttpMaxDocumentBytes.name, 0);  // ignored
  settings.SetInt(core::keys::HttpMaxModelBytes.name, 2000);
  settings.SetInt(core::keys::HttpMinBytesPerSecond.name, 0);  // the rule off
  settings.SetInt(core::keys::HttpRateWindowSeconds.name, 2);
  settings.SetInt(core::keys::HttpTimeBaseSeconds.name, -5);  // ignored
  // Zero is accepted here and for the minimum rate, whereas the body limits and the base time need
  // at least 1.
  settings.SetInt(core::keys::HttpTimePerMegabyteSeconds.name, 0);
  // Starts after the values are stored, so the warnings checked below come from reading them.
  platform::LogCapture log;

  const BodyLimits limits = BodyLimits::FromSettings();
  EXPECT_EQ(limits.description, 1000u);
  EXPECT_EQ(limits.document, 256u * 1048576);
  EXPECT_EQ(limits.model, 2000u);
  EXPECT_TRUE(log.Has("Settings: HttpMaxDocumentBytes = 0 is below 1; using 268435456"));

  // The bound is the largest of 1000, 268435456 and 2000. The document limit wins because its
  // stored 0 was replaced by the default.
  const platform::HttpOptions options = HttpOptionsFromSettings();
  EXPECT_EQ(options.minBytesPerSecond, 0u);
  EXPECT_EQ(options.rateWindow, milliseconds(2000));
  EXPECT_EQ(options.timeBase, milliseconds(120'000));
  EXPECT_EQ(options.timePerMegabyte, milliseconds(0));
  EXPECT_TRUE(log.Has("Settings: HttpTimeBaseSeconds = -5 is below 1; using 120"));
  // The client's bound admits the largest kind.
  EXPECT_EQ(options.maxBodyBytes, 256u * 1048576);
}

}  // namespace
}  // namespace sparescope::net
