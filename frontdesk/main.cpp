#include "program/program.h"

// The program reads no argument of its own: Qt takes its options from these.
int main(int argc, char** argv) { return frontdesk::program_main(argc, argv); }
