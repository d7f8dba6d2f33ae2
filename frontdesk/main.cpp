#include "program/program.h"

int main(int argc, char** argv) { return frontdesk::program_main(argc, argv); }
