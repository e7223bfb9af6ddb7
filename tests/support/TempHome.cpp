/*
 * Makes uniquely named folders below the system's temporary folder and deletes them with their
 * contents in the destructors; the home variant also points SPARESCOPE_HOME at its folder
 * meanwhile.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <stdexcept>

namespace sparescope::testing {

namespace {

std::filesystem::path MakeTempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "sparescope-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

}  // namespace

TempDir::TempDir() : path(MakeTempDir()) {}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

TempHome::TempHome() : path(MakeTempDir()) {
  // previous stays empty if the variable was unset, so the destructor unsets it again.
  if (const char* old = std::getenv("SPARESCOPE_HOME")) {
    previous = old;
  }
  ::setenv("SPARESCOPE_HOME", path.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous) {
    ::setenv("SPARESCOPE_HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("SPARESCOPE_HOME");
  }
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

}  // namespace sparescope::testing
