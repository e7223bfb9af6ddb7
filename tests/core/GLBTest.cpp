/*
 * Checks the program-wide static state and the settings store that fills it. Values run both ways:
 * SaveLoginData puts a login into GLB and the store, LoadModelData copies stored model fields into
 * GLB, and the ApplyStored functions turn stored numbers into a render mode or a collider flag.
 * The key table supplies the default when nothing is stored. The selection rules are first checked
 * as plain functions and then again through the store. Because the static members outlive a test,
 * tests that change them have to reset them, which StoreTest does before and after each of its
 * tests.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "BuildConfig.h"
#include "core/Build.h"
#include "core/GLB.h"
#include "core/Metrics.h"
#include "core/RenderModeRules.h"
#include "core/SettingsKeys.h"
#include "core/UserDefinedProperties.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "support/TempHome.h"

namespace sparescope::core {
namespace {

using platform::Settings;

// A fresh settings store in a fresh data folder, and GLB in its initial state.
class StoreTest : public ::testing::Test {
 protected:
  // The member home is constructed before this runs, so the instance dropped here is opened again
  // in the temporary folder.
  void SetUp() override {
    Settings::ResetInstance();
    GLB::ResetForTests();
  }
  // Runs before home is destroyed, so the store is closed while its folder still exists, and the
  // next test starts without these values.
  void TearDown() override {
    Settings::ResetInstance();
    GLB::ResetForTests();
  }

  testing::TempHome home;
};

// The fields are first moved away from their initial values, because a reset that skipped one of
// them would otherwise go unnoticed.
TEST(GLBState, InitialValuesAndReset) {
  GLB::renderMode = QVLT_RenderMode::FLAT;
  GLB::buildingModel = true;
  GLB::cachedCleared = true;
  GLB::listSize = 12.5f;
  GLB::filter = "project";
  GLB::loginData.company = "changed";
  GLB::modelData.requiresMailAddresses = false;
  GLB::folders = {"/"};
  GLB::isOnline = true;
  GLB::searchData.count = 3;
  GLB::useMeshColliders = false;
  GLB::ResetForTests();

  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::PBR);
  EXPECT_EQ(std::string(GLB::BASE_SERVER), config::BASE_SERVER);
  EXPECT_EQ(GLB::GetBaseServer(), config::BASE_SERVER);
  EXPECT_FALSE(GLB::buildingModel);
  EXPECT_FALSE(GLB::cachedCleared);
  EXPECT_EQ(GLB::listSize, 0.0f);
  EXPECT_EQ(GLB::filter, "");
  // The two records start from different sets: loginData takes the DEFAULT values and modelData
  // the DEMO values, while both use the same base server.
  EXPECT_EQ(GLB::loginData.server, config::BASE_SERVER);
  EXPECT_EQ(GLB::loginData.company, config::DEFAULT_COMPANY);
  EXPECT_EQ(GLB::loginData.user, config::DEFAULT_USER);
  EXPECT_EQ(GLB::loginData.password, config::DEFAULT_PASSWORD);
  EXPECT_EQ(GLB::modelData.server, config::BASE_SERVER);
  EXPECT_EQ(GLB::modelData.company, config::DEMO_COMPANY);
  EXPECT_EQ(GLB::modelData.user, config::DEMO_USER);
  EXPECT_EQ(GLB::modelData.modelVersion, "");
  EXPECT_TRUE(GLB::modelData.requiresMailAddresses);
  EXPECT_TRUE(GLB::folders.empty());
  EXPECT_FALSE(GLB::isOnline);
  EXPECT_EQ(GLB::searchData.count, 0);
  EXPECT_EQ(GLB::searchData.field, "");
  EXPECT_FALSE(GLB::searchData.success);
  EXPECT_TRUE(GLB::useMeshColliders);
}

// Each of these classes has its own reset. Resetting GLB does not stand in for them, so a test
// that changes one must call the matching function.
TEST(GLBState, OtherStaticClassesReset) {
  Metrics::fontSize = 30;
  Metrics::btnBorder = 2;
  UserDefinedProperties::items = {"Colour"};
  Build::build = "x";
  Metrics::ResetForTests();
  UserDefinedProperties::ResetForTests();
  Build::ResetForTests();
  EXPECT_EQ(Metrics::fontSize, 0);
  EXPECT_EQ(Metrics::btnBorder, 0);
  EXPECT_TRUE(UserDefinedProperties::items.empty());
  EXPECT_EQ(Build::build, config::BUILD_NUMBER);
}

TEST(ModelDataText, NamesEveryLoggedFieldAndLeavesVersionAndUrlOut) {
  ModelData data;
  data.server = "http://s";
  data.company = "C";
  data.user = "u";
  data.modelName = "Pump";
  data.order_script = "order.php";
  data.order_mail = "o@x";
  data.sender_mail = "s@x";
  // The version and the URL are filled in so that they would show up in the text below if ToString
  // included them.
  data.modelVersion = "3";
  data.URL = "pump/";
  EXPECT_EQ(data.ToString(),
            "server=http://s, company=C, user=u, modelName=Pump, order_script=order.php, "
            "order_mail=o@x, sender_mail=s@x, requiresMailAddresses=True");
  // The flag is written as the word True or False and closes the text without a trailing comma.
  data.requiresMailAddresses = false;
  EXPECT_TRUE(data.ToString().ends_with(", requiresMailAddresses=False"));
}

TEST(BuildInfo, VersionTexts) {
  Build::ResetForTests();
  EXPECT_EQ(Build::version, config::VERSION);
  EXPECT_EQ(Build::copyright, config::COPYRIGHT);
  // The kernel text depends on the machine, so only its presence can be checked here. The exact
  // formats are checked with fixed values below.
  EXPECT_FALSE(Build::kernel.empty());
  Build::version = "1.2";
  Build::build = "223";
  Build::kernel = "Linux 6.1";
  Build::copyright = "(c) X";
  // The build is held as text and converted on demand, so "223" gives the number 223, while
  // GetVersion uses the text form.
  EXPECT_EQ(Build::GetBuild(), 223);
  EXPECT_EQ(Build::GetVersion(), "1.2 - 223 (Linux 6.1)");
  EXPECT_EQ(Build::GetVersionFull(), "1.2 - 223 (Linux 6.1) (c) X");
  // Puts the real build values back for the tests that follow in the same process.
  Build::ResetForTests();
}

TEST(BuildInfo, BuildNumberThatIsNoNumberGivesZeroWithALogLine) {
  platform::LogCapture log;
  // Three ways to fail: no digits at all, a character after the digits, and a value above the
  // 32-bit limit of 2147483647. The "22x" case shows that the whole text must be a number, since
  // reading only the leading digits would give 22.
  for (const char* text : {"", "22x", "99999999999"}) {
    Build::build = text;
    EXPECT_EQ(Build::GetBuild(), 0) << text;
  }
  EXPECT_TRUE(log.Has("Build number is not a number: 22x"));
  Build::ResetForTests();
}

// Nothing is stored at first, so the server comes from the default of its key. A server counts as
// remote when it differs from the base server.
TEST_F(StoreTest, LoginServerFallsBackToTheBaseServer) {
  EXPECT_EQ(GLB::GetLoginServer(), config::BASE_SERVER);
  EXPECT_FALSE(GLB::IsRemoteServer());
  Settings::Instance().SetString("Server", "http://other:1");
  EXPECT_EQ(GLB::GetLoginServer(), "http://other:1");
  EXPECT_TRUE(GLB::IsRemoteServer());
}

// Saving has to reach three places: GLB for the running session, the store in memory, and the
// file. The checks on GLB come first, and those after the reset can only pass if the file was
// written.
TEST_F(StoreTest, SaveLoginDataStoresSavesAndReadsBack) {
  GLB::SaveLoginData("Acme", "alice", "secret", "http://acme:80");
  EXPECT_EQ(GLB::loginData.company, "Acme");
  EXPECT_EQ(GLB::loginData.user, "alice");
  EXPECT_EQ(GLB::loginData.password, "secret");
  EXPECT_EQ(GLB::loginData.server, "http://acme:80");

  // Saved: a reopened store still holds the values.
  Settings::ResetInstance();
  EXPECT_EQ(Settings::Instance().GetString("Company"), "Acme");
  EXPECT_EQ(Settings::Instance().GetString("User"), "alice");
  EXPECT_EQ(Settings::Instance().GetString("Password"), "secret");
  EXPECT_EQ(Settings::Instance().GetString("Server"), "http://acme:80");
}

// A stored empty text is a value and not a missing key, so the default is not used. The login
// server is then "", which differs from the base server and therefore counts as remote.
TEST_F(StoreTest, SaveLoginDataKeepsEmptyValuesEmpty) {
  GLB::SaveLoginData("", "", "", "");
  EXPECT_EQ(GLB::loginData.company, "");
  EXPECT_EQ(GLB::loginData.user, "");
  EXPECT_EQ(GLB::loginData.password, "");
  EXPECT_EQ(GLB::loginData.server, "");
  EXPECT_EQ(GLB::GetLoginServer(), "");
  EXPECT_TRUE(GLB::IsRemoteServer());
}

TEST_F(StoreTest, LoadModelDataUsesTheKeyDefaults) {
  // Set to true so that the check at the end shows the load writing the flag even when its key is
  // absent.
  GLB::isOnline = true;
  GLB::LoadModelData();
  const ModelData& m = GLB::modelData;
  EXPECT_EQ(m.server, "");
  EXPECT_EQ(m.company, "");
  EXPECT_EQ(m.user, "");
  EXPECT_EQ(m.modelName, "");
  EXPECT_EQ(m.URL, "");
  // The model version is the one text here whose key has a default other than empty. These
  // defaults are not the initial state of GLB, where the version is "" and requiresMailAddresses
  // is true.
  EXPECT_EQ(m.modelVersion, "1");
  EXPECT_EQ(m.order_script, "");
  EXPECT_EQ(m.order_mail, "");
  EXPECT_EQ(m.sender_mail, "");
  EXPECT_FALSE(m.requiresMailAddresses);
  EXPECT_FALSE(GLB::isOnline);
}

TEST_F(StoreTest, LoadModelDataReadsWhatTheMenuStored) {
  Settings& store = Settings::Instance();
  // The key names are spelled out as text and not taken from the constants, so renaming a key,
  // which would cut users off from their stored values, makes this test fail.
  store.SetString("ModelName", "Pump P-20");
  store.SetString("ModelServer", "http://s");
  store.SetString("ModelCompany", "Acme");
  store.SetString("ModelUser", "bob");
  store.SetString("ModelURL", "pumps/p20");
  store.SetString("ModelVersion", "3");
  store.SetString("ModelOrderScript", "order.php");
  store.SetString("ModelOrderMail", "orders@acme");
  store.SetString("ModelSenderMail", "bob@acme");
  store.SetInt("ModelAdressesRequired", 1);
  store.SetInt("ModelOnline", 1);
  GLB::LoadModelData();
  const ModelData& m = GLB::modelData;
  EXPECT_EQ(m.modelName, "Pump P-20");
  EXPECT_EQ(m.server, "http://s");
  EXPECT_EQ(m.company, "Acme");
  EXPECT_EQ(m.user, "bob");
  EXPECT_EQ(m.URL, "pumps/p20");
  EXPECT_EQ(m.modelVersion, "3");
  EXPECT_EQ(m.order_script, "order.php");
  EXPECT_EQ(m.order_mail, "orders@acme");
  EXPECT_EQ(m.sender_mail, "bob@acme");
  EXPECT_TRUE(m.requiresMailAddresses);
  EXPECT_TRUE(GLB::isOnline);

  // Only exactly 1 means true.
  store.SetInt("ModelAdressesRequired", 2);
  // Any other number, positive or negative, reads as false, and the load overwrites the true
  // values set above.
  store.SetInt("ModelOnline", -1);
  GLB::LoadModelData();
  EXPECT_FALSE(GLB::modelData.requiresMailAddresses);
  EXPECT_FALSE(GLB::isOnline);
}

TEST(SettingsKeyTable, EveryKeyOnceWithItsTypeAndDefault) {
  struct Case {
    const char* name;
    SettingType type;
    std::string textDefault;
    // Keys of type String have 0 here and keys of type Int have empty text above, so each row
    // checks the unused default as well. The largest number in the table, 1073741824, still fits a
    // signed 32-bit value.
    std::int32_t intDefault;
  } cases[] = {
      {"Company", SettingType::String, config::DEMO_COMPANY, 0},
      {"User", SettingType::String, config::DEMO_USER, 0},
      {"Password", SettingType::String, config::DEMO_PASSWORD, 0},
      {"Server", SettingType::String, config::BASE_SERVER, 0},
      {"IsAdminAccount", SettingType::Int, "", 0},
      {"Path", SettingType::String, "", 0},
      {"DocumentsPath", SettingType::String, "", 0},
      {"ModelName", SettingType::String, "", 0},
      {"ModelServer", SettingType::String, "", 0},
      {"ModelCompany", SettingType::String, "", 0},
      {"ModelUser", SettingType::String, "", 0},
      {"ModelURL", SettingType::String, "", 0},
      {"ModelVersion", SettingType::String, "1", 0},
      {"ModelOnline", SettingType::Int, "", 0},
      {"ModelOrderScript", SettingType::String, "", 0},
      {"ModelOrderMail", SettingType::String, "", 0},
      {"ModelAdressesRequired", SettingType::Int, "", 0},
      {"ModelSenderMail", SettingType::String, "", 0},
      {"ShaderLevel", SettingType::Int, "", 2},
      {"ColliderSettings", SettingType::Int, "", 0},
      {"QualitySettings", SettingType::Int, "", 0},
      {"Windowed", SettingType::Int, "", 1},
      {"ScreenWidth", SettingType::Int, "", 1024},
      {"ScreenHeight", SettingType::Int, "", 768},
      {"Resolution", SettingType::Int, "", 0},
      {"FPS", SettingType::Int, "", 0},
      {"HttpMaxDescriptionBytes", SettingType::Int, "", 16777216},
      {"HttpMaxDocumentBytes", SettingType::Int, "", 268435456},
      {"HttpMaxModelBytes", SettingType::Int, "", 1073741824},
      {"HttpMinBytesPerSecond", SettingType::Int, "", 1024},
      {"HttpRateWindowSeconds", SettingType::Int, "", 30},
      {"HttpTimeBaseSeconds", SettingType::Int, "", 120},
      {"HttpTimePerMegabyteSeconds", SettingType::Int, "", 30},
  };
  // The equal count and the look-up of each row together prove that the table holds exactly these
  // keys. A new key therefore needs a row here.
  ASSERT_EQ(AllSettingsKeys().size(), std::size(cases));
  std::set<std::string_view> names;
  for (const SettingsKey& key : AllSettingsKeys()) {
    // The insert reports false when the name is already in the set, which exposes a key listed
    // twice.
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
  }
  for (const Case& c : cases) {
    const SettingsKey* key = FindSettingsKey(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_EQ(key->type, c.type) << c.name;
    EXPECT_EQ(key->textDefault, c.textDefault) << c.name;
    EXPECT_EQ(key->intDefault, c.intDefault) << c.name;
    // QualitySettings is the one key whose default depends on the control that reads it, so its
    // intDefault of 0 does not settle the starting index.
    EXPECT_EQ(key->perControlDefault, std::string_view(c.name) == "QualitySettings") << c.name;
  }
  // Look-up respects upper and lower case, and an unknown name gives null, which callers have to
  // check.
  EXPECT_EQ(FindSettingsKey("company"), nullptr);
}

TEST(CyclingControl, DefaultAndInitialIndex) {
  // Only this exact name starts at index 2. Numbered variants, the empty name and the lower-case
  // spelling get 0.
  EXPECT_EQ(ControlDefaultIndex("MenuChanged"), 2);
  for (const char* name : {"Menu2Changed", "Menu5Changed", "", "menuchanged"}) {
    EXPECT_EQ(ControlDefaultIndex(name), 0) << name;
  }
  struct Case {
    std::int32_t stored;
    std::int32_t count;
    std::int32_t expected;
  } cases[] = {{0, 5, 0}, {4, 5, 4}, {5, 5, 0}, {9, 5, 0}, {-1, 5, 0}, {0, 0, 0}, {2, 3, 2}};
  // A stored index is used only from 0 up to count minus 1: 4 of 5 stays 4, while 5 of 5 and -1
  // fall back to the first item. With no items the result is 0 as well.
  for (const Case& c : cases) {
    EXPECT_EQ(InitialItemIndex(c.stored, c.count), c.expected) << c.stored << " of " << c.count;
  }
}

// The levels 0 to 4 stand for MatCap, Legacy, PBR, DS and FLAT, but not each reader takes them
// all: DropDown leaves level 4 alone, where the others select FLAT.
TEST(RenderModeSelection, EachReaderMapsItsOwnRange) {
  using M = QVLT_RenderMode;
  using R = RenderModeReader;
  struct Case {
    R reader;
    std::int32_t level;
    // The mode in force before the call. It comes back unchanged when the level is outside the
    // reader's range, as with level 7 and Legacy for MenuControl.
    M current;
    M expected;
  } cases[] = {
      {R::CatalogueStartUp, 0, M::PBR, M::MatCap},
      {R::CatalogueStartUp, 1, M::PBR, M::Legacy},
      {R::CatalogueStartUp, 3, M::PBR, M::DS},
      {R::CatalogueStartUp, 4, M::PBR, M::FLAT},
      {R::CatalogueStartUp, 5, M::DS, M::DS},
      {R::CatalogueStartUp, -1, M::DS, M::DS},
      {R::MenuControl, 4, M::MatCap, M::FLAT},
      {R::MenuControl, 2, M::MatCap, M::PBR},
      {R::MenuControl, 7, M::Legacy, M::Legacy},
      {R::DropDown, 3, M::PBR, M::DS},
      {R::DropDown, 0, M::PBR, M::MatCap},
      {R::DropDown, 4, M::PBR, M::PBR},
      {R::Viewer, 4, M::FLAT, M::FLAT},
      {R::Viewer, 4, M::MatCap, M::FLAT},
      {R::Viewer, 1, M::FLAT, M::Legacy},
      {R::Viewer, -3, M::Legacy, M::Legacy},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectRenderMode(c.reader, c.level, c.current), c.expected)
        << static_cast<int>(c.reader) << " level " << c.level;
  }
}

// Any number other than 0, including a negative one, turns mesh colliders off. This is unlike the
// flags in LoadModelData, where only 1 counts.
TEST(ColliderSelection, OnlyZeroMeansMeshColliders) {
  EXPECT_TRUE(UseMeshCollidersFor(0));
  for (std::int32_t value : {1, 2, -1}) {
    EXPECT_FALSE(UseMeshCollidersFor(value)) << value;
  }
}

TEST_F(StoreTest, CyclingControlReadsItsKeyWithItsOwnDefault) {
  // Nothing is stored yet, so the control's own default applies: 2 for this name, and 0 for the
  // numbered one.
  EXPECT_EQ(ReadControlItemIndex(keys::QualitySettings, "MenuChanged", 5), 2);
  EXPECT_EQ(ReadControlItemIndex(keys::QualitySettings, "Menu3Changed", 5), 0);
  // The default goes through the same range check as a stored value: index 2 does not exist among
  // two items, so the first one is chosen.
  EXPECT_EQ(ReadControlItemIndex(keys::QualitySettings, "MenuChanged", 2), 0);
  Settings::Instance().SetInt("QualitySettings", 4);
  // A stored value takes precedence over the control's default and is checked against the item
  // count on each read: 4 is valid among five items but falls back to 0 among four.
  EXPECT_EQ(ReadControlItemIndex(keys::QualitySettings, "Menu3Changed", 5), 4);
  EXPECT_EQ(ReadControlItemIndex(keys::QualitySettings, "Menu3Changed", 4), 0);
}

// Goes through the store where the table above used plain arguments. Level 4 gives FLAT for both
// readers, and the change to 0 shows that the viewer reads the store again and does not hold on to
// FLAT.
TEST_F(StoreTest, TheViewerTakesEveryStoredLevel) {
  Settings::Instance().SetInt("ShaderLevel", 4);
  ApplyStoredRenderMode(RenderModeReader::CatalogueStartUp);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::FLAT);
  ApplyStoredRenderMode(RenderModeReader::Viewer);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::FLAT);
  Settings::Instance().SetInt("ShaderLevel", 0);
  ApplyStoredRenderMode(RenderModeReader::Viewer);
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::MatCap);
}

TEST_F(StoreTest, StoredDefaultsSelectPbrAndMeshColliders) {
  // Both fields start away from the expected result, so the checks pass only if the two calls
  // really write them.
  GLB::renderMode = QVLT_RenderMode::Legacy;
  GLB::useMeshColliders = false;
  ApplyStoredRenderMode(RenderModeReader::CatalogueStartUp);
  ApplyStoredColliderSettings();
  // Nothing is stored, so ShaderLevel falls back to 2, which selects PBR, and ColliderSettings to
  // 0, which selects mesh colliders.
  EXPECT_EQ(GLB::renderMode, QVLT_RenderMode::PBR);
  EXPECT_TRUE(GLB::useMeshColliders);
  Settings::Instance().SetInt("ColliderSettings", 1);
  ApplyStoredColliderSettings();
  EXPECT_FALSE(GLB::useMeshColliders);
}

}  // namespace
}  // namespace sparescope::core
