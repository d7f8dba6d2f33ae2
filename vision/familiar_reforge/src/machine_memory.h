#pragma once
// The machine's physical memory, for sizing the engine pool.

#include <cstdint>

namespace familiar_reforge::detail {
// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory_bytes();
}  // namespace familiar_reforge::detail
