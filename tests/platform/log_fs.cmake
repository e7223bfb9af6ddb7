sparescope_test(NAME test_platform_log_fs SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FsTest.cpp
  LIBS sparescope_platform_log sparescope_platform_fs LABELS platform)
