#pragma once
// The pool's inner workings, for the reads and for tests that swap the
// engine; the program's code uses only what familiar_reforge/ocr.h declares.

#include <cstddef>
#include <mutex>

#include "familiar_reforge/ocr.h"

namespace familiar_reforge {

namespace detail {
// Test seam: drops the pool and its stored error and makes later engines with
// `factory` (none restores the built-in engine). Never called by the program,
// and only while no read is running.
void reset_ocr_pool(EngineFactory factory);

// An engine of the pool with its lock, held by the taker until it lets go.
// An empty slot (no engine, no lock) means no engine can be had.
struct OcrSlot {
  OcrEngine* engine = nullptr;
  std::unique_lock<std::mutex> lock;
};

// A free engine of the pool, making the second one when the primary is busy,
// else waiting for the primary. The reads call it; nothing else should.
OcrSlot _acquire_ocr_slot();
// A new engine made with the pool's thread count; throws when it cannot be made.
std::unique_ptr<OcrEngine> _new_ocr_instance();
// Threads per engine: half the logical processors, 1 to 4.
int _ocr_threads();
// The same for a given processor count; 0 means the system reports none.
int ocr_threads_for(unsigned logical_processors);
// How many slots the pool holds now.
std::size_t ocr_pool_size();
}  // namespace detail

}  // namespace familiar_reforge
