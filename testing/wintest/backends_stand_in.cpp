// The emulator backends' registry reaches every backend and, through them,
// Qt and ICU, which have no Windows build here. The module state's reset is
// its only caller in this program and no test calls it: stop loudly if one does.
#include <cstdio>
#include <cstdlib>

namespace emu_link::detail {

void reset_backends() {
  std::fputs("wintest: the emulator backends are not linked into this program\n", stderr);
  std::abort();
}

}  // namespace emu_link::detail
