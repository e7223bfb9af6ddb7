sparescope_test(NAME test_platform_gzip SOURCES ${CMAKE_CURRENT_LIST_DIR}/GzipTest.cpp
  LIBS sparescope_platform_gzip LABELS platform)
