// Writes the simulated game's picture set into the folder given (the build
// runs it once; the folder is never the program's own assets folder).
#include <cstdio>
#include <exception>

#include "testing/game/picture_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_picture_set DIR\n");
    return 2;
  }
  try {
    simgame::write_picture_set(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_picture_set: %s\n", e.what());
    return 1;
  }
  return 0;
}
