sparescope_test(NAME test_platform_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/PercentEncodingTest.cpp
  LIBS sparescope_platform_text LABELS platform)
