# The test makes its JPEG fixtures with the system's stb_image_write and crafts PNG chunks
# with zlib.
find_package(ZLIB REQUIRED)
sparescope_test(NAME test_platform_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageTest.cpp
  LIBS sparescope_platform_image stb ZLIB::ZLIB LABELS platform)
