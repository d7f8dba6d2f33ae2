#include "runtime/program.h"

namespace frontdesk {

int program_main(int, char**) { return 0; }

}  // namespace frontdesk
