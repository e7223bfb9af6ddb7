/*
 * Drops the program name and returns RunModelTool's result as exit status.
 */
#include "model/ModelTool.h"

#include <iostream>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return sparescope::tools::RunModelTool(args, std::cout, std::cerr);
}
