# The tests read and damage database files directly, so they link SQLite themselves.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SETTINGS_TEST_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
sparescope_test(NAME test_platform_settings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SqliteStatementTest.cpp
  LIBS sparescope_platform_settings PkgConfig::SETTINGS_TEST_SQLITE3 LABELS platform)
