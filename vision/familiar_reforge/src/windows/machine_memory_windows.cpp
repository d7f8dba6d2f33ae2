#include <windows.h>

#include "../machine_memory.h"

namespace familiar_reforge::detail {

std::uint64_t physical_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

// The process heap maps blocks past half a megabyte on their own and frees
// them with the block: an engine's buffers go back to the system as it goes.
void map_large_blocks() {}
void give_back_free_memory() {}

}  // namespace familiar_reforge::detail
