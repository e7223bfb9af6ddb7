# Shared compile options and helpers for every Sparescope target.

add_library(sparescope_options INTERFACE)
target_compile_options(sparescope_options INTERFACE -Wall -Wextra -Wpedantic)
if(SPARESCOPE_WERROR)
  target_compile_options(sparescope_options INTERFACE -Werror)
endif()
if(SPARESCOPE_SANITIZE)
  target_compile_options(sparescope_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(sparescope_options INTERFACE -fsanitize=address,undefined)
endif()
if(SPARESCOPE_FUZZ)
  target_compile_options(sparescope_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(sparescope_options INTERFACE -fsanitize=address,undefined)
endif()

# sparescope_library(NAME <target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library; its headers are included as "<folder>/<Header>.h" from src/.
function(sparescope_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${ARG_NAME} PUBLIC sparescope_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
