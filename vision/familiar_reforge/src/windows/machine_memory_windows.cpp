#include <windows.h>

#include "../machine_memory.h"

namespace familiar_reforge::detail {

std::uint64_t physical_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

}  // namespace familiar_reforge::detail
