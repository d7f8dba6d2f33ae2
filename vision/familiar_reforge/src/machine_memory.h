#pragma once
// The machine's physical memory, for sizing the engine pool, and the heap's
// free memory handed back to the system once an engine is gone.

#include <cstdint>

namespace familiar_reforge::detail {
// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory_bytes();
// Returns the heap's free pages to the system where the allocator keeps them
// (glibc holds freed memory in its arenas; a released engine's would stay
// resident).
void give_back_free_memory();
}  // namespace familiar_reforge::detail
