sparescope_test(NAME test_platform_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageTest.cpp
  LIBS sparescope_platform_message LABELS platform)
