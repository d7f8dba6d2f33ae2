#pragma once
// The machine's physical memory, for sizing the engine pool, and the heap's
// free memory handed back to the system once an engine is gone.

#include <cstddef>
#include <cstdint>

namespace familiar_reforge::detail {
// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory_bytes();
// Blocks of LARGE_BLOCK_BYTES and more (frames, the detector's inputs) get
// pages of their own, given back when freed. glibc's own threshold rises to
// the largest block freed (up to 32 MB), after which such blocks come from
// its arenas and leave them fragmented over a night of reads (some 100 MB
// resident over the live data). Once, before the engines read.
inline constexpr std::size_t LARGE_BLOCK_BYTES = std::size_t{1} << 20;
void map_large_blocks();
// Returns the heap's free pages to the system where the allocator keeps them
// (glibc holds freed memory in its arenas; a released engine's would stay
// resident).
void give_back_free_memory();
}  // namespace familiar_reforge::detail
