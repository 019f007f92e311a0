/*
 * Passes the arguments after the program's name to the common start.
 */
#include <string>
#include <vector>

#include "program/start.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return program::vantleMain(args);
}
