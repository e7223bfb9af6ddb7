# Real multi-page documents come from Debian packages (scripts/install-deps.sh), small and huge
# ones are written by the test (support/MiniPdf.h).
sparescope_test(NAME test_platform_pdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/PdfRendererTest.cpp
  LIBS sparescope_platform_pdf sparescope_platform_log LABELS platform pdf)
